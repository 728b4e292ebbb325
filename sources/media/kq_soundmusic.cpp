// Streamed music: a looping WAVE file read in 16 KiB blocks into the
// driver's stream, one block each time the stream has room for it.
#include <algorithm>
#include <cstdint>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_sound_local.h"

namespace {

constexpr int32_t kq_sound_formwave = 0x45564157; // "WAVE"
constexpr int kq_sound_formatpcm = 1;
constexpr int kq_sound_streambits = 16;

// The product is taken in 64 bits, so it cannot overflow before the shift: a volume of 200 under a
// globalvolume of 128 gives 25600 >> 8 = 100.
int kq_sound_musicvolume(int volume)
{
    return static_cast<int>((int64_t{volume} * ptr_tglobalsound.globalvolume) >> 8);
}

// Only 16-bit PCM of one or two channels reaches the stream; the rest is
// read as if played, in silence.
bool kq_sound_musicstreamed(const kq_tsoundwavinfo *info)
{
    return info->formattag == kq_sound_formatpcm && info->bitspersample == kq_sound_streambits &&
           (info->nbchannel == 1 || info->nbchannel == 2);
}

// The next block from the read count on, back at the data start at its end;
// data shorter than a block repeats, so the count stays below the data size.
bool kq_sound_readmusicblock()
{
    kq_tglobalsound &g = ptr_tglobalsound;
    auto *buffer = static_cast<uint8_t *>(g.musicbuffer);
    const int l = g.musicblock;
    const int d = g.musicinfo->datasize;
    // With 20000 bytes of data and a block of 16384, the first call reads 16384 and returns false;
    // the second reads the last 3616, seeks back, reads 12768 from the start and returns true. A
    // block ending exactly on the last byte still takes this branch, so the wrap is reported by
    // the next call, whose head is 0.
    if (g.musicread + l <= d) {
        kq_file_read(g.musichandle, buffer, l);
        g.musicread += l;
        return false;
    }
    int head = d - g.musicread;
    kq_file_read(g.musichandle, buffer, head);
    kq_file_seek(g.musichandle, g.musicinfo->datastart, 0);
    int at = head;
    int left = l - head;
    // With 5000 bytes of data and a count of 0, the head leaves 11384 to fill; two whole passes
    // bring that down to 1384, which the last read takes and the count keeps. A data size of 0
    // would never leave this loop, which is why kq_sound_initmusic turns such files away.
    while (d < l && left >= d) {
        kq_file_read(g.musichandle, buffer + at, d);
        kq_file_seek(g.musichandle, g.musicinfo->datastart, 0);
        at += d;
        left -= d;
    }
    kq_file_read(g.musichandle, buffer + at, left);
    g.musicread = left;
    return true;
}

} // namespace

bool kq_sound_readwavheader(int file, int size, kq_tsoundwavinfo *info)
{
    int riff = kq_filechunck_rifffindchunk(file, size, "RIFF", 0);
    if (riff < 0)
        return false;
    int body = kq_file_getpos(file);
    kq_file_readint32(file, &info->formtype);
    int children = kq_file_getpos(file);
    // The chunk's length comes from the file, so the sum is made in 64 bits and cut to the file
    // size before it bounds the searches below.
    int end = static_cast<int>(std::min<int64_t>(int64_t{body} + riff, size));
    if (kq_filechunck_rifffindchunk(file, end, "fmt ", children) < 0)
        return false;
    kq_file_readint16(file, &info->formattag);
    kq_file_readint16(file, &info->nbchannel);
    kq_file_readint32(file, &info->samplerate);
    kq_file_readint32(file, &info->byterate);
    kq_file_readint16(file, &info->blockalign);
    kq_file_readint16(file, &info->bitspersample);
    if (info->formtype != kq_sound_formwave)
        return false;
    // The search starts again from the first child chunk, so "data" is found whether it stands
    // before or after "fmt ".
    int data = kq_filechunck_rifffindchunk(file, end, "data", children);
    if (data < 0)
        return false;
    info->datastart = kq_file_getpos(file);
    // A length past the end of the file (or one a pipe left) counts only
    // the bytes present.
    info->datasize = std::min(data, std::max(size - info->datastart, 0));
    return true;
}

// The caller owns the result and frees it with kq_mem_deallocdebug. The file is closed again
// whether or not the header could be read.
kq_tsoundwavinfo *kq_sound_loadwavinfo(const char *filename)
{
    int size = kq_file_getsize(filename);
    int file = -1;
    kq_file_open(filename, &file, 1);
    if (file < 0)
        return nullptr;
    auto *info = static_cast<kq_tsoundwavinfo *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tsoundwavinfo)), __FILE__, __LINE__));
    bool ok = info != nullptr && kq_sound_readwavheader(file, size, info);
    kq_file_close(file);
    if (!ok) {
        if (info != nullptr)
            kq_mem_deallocdebug(info, __FILE__, __LINE__);
        return nullptr;
    }
    return info;
}

void kq_sound_initmusic(const char *filename, int volume, int panning)
{
    if (kq_driver_issoundenabled() == 0)
        return;
    kq_tglobalsound &g = ptr_tglobalsound;
    // The old music stops before the new file is looked at, so a file that fails to load leaves no
    // music at all.
    if (g.musicbuffer != nullptr)
        kq_sound_resetmusic();
    g.musicblock = kq_sound_musicblock;
    kq_tsoundwavinfo *info = kq_sound_loadwavinfo(filename);
    if (info == nullptr)
        return;
    // Nothing to loop over.
    if (info->datasize <= 0) {
        kq_mem_deallocdebug(info, __FILE__, __LINE__);
        return;
    }
    g.musicinfo = info;
    g.musicbuffer = kq_mem_clearallocdebug(g.musicblock, __FILE__, __LINE__);
    g.musichandle = -1;
    kq_file_open(filename, &g.musichandle, 1);
    kq_file_seek(g.musichandle, info->datastart, 0);
    g.musicread = 0;
    kq_sound_readmusicblock();
    if (kq_sound_musicstreamed(info))
        kq_driver_soundinitdoublebuffer(g.musicbuffer, info->samplerate, info->nbchannel - 1, 2 * g.musicblock,
                                        kq_sound_musicvolume(volume), panning);
    // The stream was started with the first block; the buffer now holds the second, read ahead.
    // kq_sound_updatemusic counts on this: it offers the buffer first and refills it afterwards.
    kq_sound_readmusicblock();
}

int kq_sound_updatemusic(int volume, int panning)
{
    kq_tglobalsound &g = ptr_tglobalsound;
    if (kq_driver_issoundenabled() == 0 || g.musicbuffer == nullptr)
        return 1;
    // Music that is not streamed keeps -1, so its read count moves on at each call. A 0 from the
    // driver means no room: the block stays in the buffer and is offered again next time.
    int taken = -1;
    if (kq_sound_musicstreamed(g.musicinfo))
        taken = kq_driver_soundwritedoublebuffer(g.musicbuffer, kq_sound_musicvolume(volume), panning);
    if (taken == 0)
        return 0;
    return kq_sound_readmusicblock() ? 1 : 0;
}

void kq_sound_resetmusic()
{
    // A musicbuffer that is not null is the mark of loaded music for init, update and reset.
    // Setting it to null below makes a second reset return here instead of closing and freeing
    // twice.
    kq_tglobalsound &g = ptr_tglobalsound;
    if (kq_driver_issoundenabled() == 0 || g.musicbuffer == nullptr)
        return;
    kq_driver_soundresetdoublebuffer();
    kq_file_close(g.musichandle);
    kq_mem_deallocdebug(g.musicbuffer, __FILE__, __LINE__);
    g.musicbuffer = nullptr;
    kq_mem_deallocdebug(g.musicinfo, __FILE__, __LINE__);
    g.musicinfo = nullptr;
}
