// Sounds in files: the SOUN chunk, RIFF WAVE files of 8 or 16-bit PCM and
// the formats plug-ins add by extension. The readers check what a file
// announces before anything of that size is allocated.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "kq_array.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_sound.h"
#include "kq_sound_local.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"

namespace {

constexpr int kq_sound_newercolour = 0x8000;
constexpr char kq_sound_newer[] = "kq_sound_loadchunck() warning: newer version found.";
constexpr char kq_sound_obsolete[] = "kq_sound_loadchunck() error, obsolete file found!";

// Writer versions at which the layout changed.
constexpr int kq_sound_versionobsolete = 0x1954;    // up to here compressed samples of an earlier form
constexpr int kq_sound_versionlengthname = 0x1851;  // 6225 and 6226: NAME int32 length + bytes
constexpr int kq_sound_versionpackedname = 0x1853;

constexpr int kq_sound_wavheader = 44;
constexpr int kq_sound_wavfmt = 16;
constexpr int kq_sound_wavpcm = 1;

constexpr char kq_sound_callbacksave[] = "kq_sound_extensionsave";
constexpr char kq_sound_callbackload[] = "kq_sound_extensionload";

// Opens the child chunk of this tag, searched from offset 0. On true the child stays open, and the
// caller has to close it before it goes on in the parent.
bool openchild(int file, int limit, const char *tag)
{
    return kq_filechunck_openread(file, limit, tag, 0) >= 0;
}

// How reading a SOUN ended. kq_sound_loadchunck keeps the record for readok and frees it for the
// others; readnewer and readobsolete also print a line, readrefused stays silent.
enum kq_tsoundread { readok, readrefused, readnewer, readobsolete };

// The fields of an open SOUN, the samples into the record.
kq_tsoundread readfields(int file, int limit, kq_tsound *s)
{
    int version = 0;
    kq_filechunck_readchildint(file, limit, "VERS", &version);
    if (version > kq_tolvenar_getversion())
        return readnewer;
    int method = 0;
    kq_filechunck_readchildint(file, limit, "PACK", &method);
    if (method < kq_sound_crunchraw || method > kq_sound_crunchlast)
        return readrefused;
    if (version <= kq_sound_versionobsolete && method != kq_sound_crunchraw)
        return readobsolete;
    if (openchild(file, limit, "NAME")) {
        if (version >= kq_sound_versionlengthname && version < kq_sound_versionpackedname)
            kq_filechunck_readlengthstring(file, s->name);
        else
            kq_filechunck_readstringversion(file, version, s->name);
        kq_filechunck_close(file);
    }
    int freq = 0, stereo = 0, size = 0;
    kq_filechunck_readchildint(file, limit, "FREQ", &freq);
    kq_filechunck_readchildint(file, limit, "STER", &stereo);
    kq_filechunck_readchildint(file, limit, "SIZE", &size);
    int crunchsize = size;
    kq_filechunck_readchildint(file, limit, "CSZE", &crunchsize);
    // Both counts end up as allocation and read lengths, where a negative one would turn into a
    // huge unsigned.
    if (size < 0 || crunchsize < 0)
        return readrefused;
    s->freq = freq > 0 ? freq : 1;
    s->stereo = kq_sound_clamp(stereo, 0, 1);
    s->crunch = method;
    // Raw samples are the size; codes cannot unpack to more than their level allows.
    int stored = method == kq_sound_crunchraw ? size : crunchsize;
    // The length of the codes for size sample bytes has to be reachable from crunchsize packed
    // bytes. Without this test a small chunk could announce a huge SIZE that a later unpacking
    // would have to allocate.
    if (method != kq_sound_crunchraw &&
        kq_sound_getcodedlength(method, size, s->stereo) > kq_crunch_getmaxunpacked(crunchsize, kq_crunch_typemultiple))
        return readrefused;
    s->size = size;
    s->crunchsize = stored;
    if (stored == 0)
        return readok;
    if (!openchild(file, limit, "SAMP"))
        return readrefused;
    // The payload really present is compared before allocating, so a chunk that announces more
    // than it holds costs no memory.
    bool whole = kq_filechunck_getpayloadsize(file) >= stored;
    if (whole) {
        // Raw samples go into a kq_array block, as in readwav, and packed ones into a plain memory
        // block. The array's count goes to the throwaway n because s->size is set already.
        if (method == kq_sound_crunchraw) {
            int n = 0;
            kq_array_createdebug(&n, &s->buffer, 1, stored, __FILE__, __LINE__);
        } else {
            s->buffer = kq_mem_allocdebug(static_cast<unsigned>(stored), __FILE__, __LINE__);
        }
        // A failed allocation or a short read refuses the sound; the buffer stays in the record
        // for kq_sound_loadchunck to free with it.
        whole = s->buffer != nullptr && kq_filechunck_read(file, s->buffer, stored) == stored;
    }
    kq_filechunck_close(file);
    return whole ? readok : readrefused;
}

// Writes a 44 byte header and the samples to an open file, as the callback of kq_sound_savewav.
// The caller's own record is converted to raw first, since size and buffer below are taken as
// 16-bit samples.
int writewav(kq_tsound *sound, int file)
{
    kq_sound_crunch(sound, kq_sound_crunchraw);
    int channels = sound->stereo + 1;
    // Rounds down to whole frames of 2 or 4 bytes. A stereo size of 10 gives 10 >> 2 = 2 frames,
    // and 2 * 2 * 2 = 8 bytes are written.
    int data = (sound->size >> (sound->stereo + 1)) * 2 * channels;
    kq_file_write(file, "RIFF", 4);
    // A RIFF size leaves out its own tag and length field, hence 8 less than the whole file: 44
    // for 8 data bytes.
    kq_file_writeint32(file, kq_sound_wavheader - 8 + data);
    kq_file_write(file, "WAVEfmt ", 8);
    kq_file_writeint32(file, kq_sound_wavfmt);
    kq_file_writeint16(file, kq_sound_wavpcm);
    kq_file_writeint16(file, channels);
    kq_file_writeint32(file, sound->freq);
    kq_file_writeint32(file, static_cast<int>(static_cast<uint32_t>(sound->freq) * 2u * static_cast<uint32_t>(channels)));
    kq_file_writeint16(file, 2 * channels);
    kq_file_writeint16(file, 16);
    kq_file_write(file, "data", 4);
    kq_file_writeint32(file, data);
    if (data > 0)
        kq_file_write(file, sound->buffer, data);
    return 0;
}

// Null for anything but 8 or 16-bit samples of one or two channels.
kq_tsound *readwav(int file, int size, const char *filename)
{
    // The header reader has to leave the file at the first sample byte, because the reads below
    // follow without a seek.
    kq_tsoundwavinfo f{};
    if (!kq_sound_readwavheader(file, size, &f))
        return nullptr;
    if ((f.bitspersample != 8 && f.bitspersample != 16) || f.nbchannel < 1 || f.nbchannel > 2)
        return nullptr;
    int data = f.datasize;
    // Eight-bit samples double in memory. In 64 bits, 1500000000 data bytes become 3000000000,
    // which the next test refuses instead of wrapping to a negative size.
    int64_t bytes = f.bitspersample == 16 ? data : 2 * static_cast<int64_t>(data);
    if (bytes > INT32_MAX)
        return nullptr;
    kq_tsound *s = kq_sound_create(nullptr, f.samplerate, f.nbchannel == 2 ? 1 : 0, 0);
    if (s == nullptr)
        return nullptr;
    kq_str_getfilename(s->name, filename);
    if (bytes > 0) {
        kq_array_createdebug(&s->size, &s->buffer, 1, static_cast<int>(bytes), __FILE__, __LINE__);
        if (s->buffer == nullptr) {
            kq_sound_free(s);
            return nullptr;
        }
        auto *b = static_cast<uint8_t *>(s->buffer);
        if (f.bitspersample == 16) {
            kq_file_read(file, b, data);
        } else {
            // Unsigned bytes into the upper half, widened from the end backwards.
            kq_file_read(file, b, data);
            // Sample i lands on bytes 2i and 2i + 1, which are not below i, so going down
            // overwrites bytes already converted. Going up, sample 0 would destroy byte 1 before
            // it was read.
            for (int i = data - 1; i >= 0; i--) {
                // 128 is silence in 8-bit WAVE data: 128 gives 0, 0 gives -32768 and 255 gives
                // 32512.
                auto v = static_cast<int16_t>((b[i] - 128) * 256);
                std::memcpy(b + 2 * i, &v, sizeof v);
            }
        }
    }
    s->crunchsize = s->size;
    return s;
}

bool callbacknamed(const char *found, const char *name)
{
    return found[0] == name[0] && kq_str_cmpcase(found, name) == 0;
}

// Each callback of the name in registry order, with its query answer in
// buffer; visit returns true to stop the walk.
template <typename Visit> void eachcallback(const char *name, int slot, Visit visit)
{
    kq_tstr found;
    kq_tpluginfunction function = nullptr;
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    int n = kq_plugin_callbackgetnbfunction();
    for (int i = 0; i < n && entry != nullptr; i++) {
        if (callbacknamed(found, name)) {
            kq_tstr buffer;
            std::memcpy(buffer, found, sizeof buffer);
            // Slots 0 and 1 are cleared before the answer slot is set, since slot may itself be 1.
            // A query thus has null in slot 0, while a real run has null in the answer slot.
            kq_plugin_callbacksetvoidparameter(0, nullptr);
            kq_plugin_callbacksetvoidparameter(1, nullptr);
            kq_plugin_callbacksetvoidparameter(slot, buffer);
            kq_plugin_callbackrunintfunction(entry);
            // Plug-in code wrote this buffer, so a terminator is forced at its end before string
            // functions read it.
            buffer[kq_str_maxlength] = 0;
            if (visit(entry, buffer))
                return;
        }
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
}

} // namespace

// Writes the record as chunks nested in SOUN; NAME and SAMP are closed before anything else is
// written, and SOUN is closed last. A null sound leaves a SOUN without children. The result is
// that of the final close.
int kq_sound_savechunck(kq_tsound *sound, int filenum)
{
    kq_filechunck_openwrite(filenum, "SOUN");
    if (sound != nullptr) {
        kq_filechunck_writechildint(filenum, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(filenum, "PACK", sound->crunch);
        kq_filechunck_openwrite(filenum, "NAME");
        kq_filechunck_writepackedstring(filenum, sound->name);
        kq_filechunck_close(filenum);
        kq_filechunck_writechildint(filenum, "FREQ", sound->freq);
        kq_filechunck_writechildint(filenum, "STER", sound->stereo);
        kq_filechunck_writechildint(filenum, "SIZE", sound->size);
        kq_filechunck_writechildint(filenum, "CSZE", sound->crunchsize);
        kq_filechunck_openwrite(filenum, "SAMP");
        int n = sound->crunch != kq_sound_crunchraw ? sound->crunchsize : sound->size;
        if (sound->buffer != nullptr && n > 0)
            kq_filechunck_write(filenum, sound->buffer, n);
        kq_filechunck_close(filenum);
    }
    return kq_filechunck_close(filenum);
}

// Turns the SOUN chunk at offset into a new record that the caller owns, or returns null. The
// chunk is closed whatever readfields answered, before a message is printed.
kq_tsound *kq_sound_loadchunck(int filenum, int filelen, int offset)
{
    if (kq_filechunck_openread(filenum, filelen, "SOUN", offset) < 0)
        return nullptr;
    kq_tsound *s = kq_sound_create(nullptr, 1, 0, 0);
    kq_tsoundread r = s != nullptr ? readfields(filenum, filelen, s) : readrefused;
    kq_filechunck_close(filenum);
    if (r == readnewer)
        kq_winbox_printcolorconsol(kq_sound_newer, kq_sound_newercolour);
    else if (r == readobsolete)
        kq_winbox_printconsol(kq_sound_obsolete);
    if (r == readok)
        return s;
    kq_sound_free(s);
    return nullptr;
}

void kq_sound_save(kq_tsound *sound, const char *filename)
{
    if (sound != nullptr) {
        kq_filechunck_savefile(filename, sound, kq_sound_savechunck);
        return;
    }
    // The whole-file saver refuses a null record; a null sound is still
    // written, as the empty SOUN.
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return;
    kq_sound_savechunck(nullptr, file);
    kq_file_closesave(file, filename, temporary);
}

kq_tsound *kq_sound_load(const char *filename)
{
    kq_tsound *s = kq_filechunck_loadfile(filename, kq_sound_loadchunck);
    if (s != nullptr && s->name[0] == 0)
        kq_str_getfilename(s->name, filename);
    return s;
}

void kq_sound_savewav(kq_tsound *sound, const char *filename)
{
    kq_filechunck_savefile(filename, sound, writewav);
}

kq_tsound *kq_sound_loadwav(const char *filename)
{
    int size = kq_file_getsize(filename);
    if (size <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(filename, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tsound *s = readwav(file, size, filename);
    kq_file_close(file);
    return s;
}

// Picks the writer by extension: wav goes to writewav, snd straight to a SOUN file, and others are
// offered to the plug-ins. An extension that no plug-in answers is still written as SOUN under the
// given name.
void kq_sound_saveall(kq_tsound *sound, const char *filename)
{
    kq_tstr ext;
    kq_str_getfileextension(ext, filename);
    if (kq_str_cmpcase(ext, "wav") == 0) {
        kq_sound_savewav(sound, filename);
        return;
    }
    bool saved = false;
    if (kq_str_cmpcase(ext, "snd") != 0)
        eachcallback(kq_sound_callbacksave, 2, [&](kq_tplugincallback *entry, const char *answer) {
            if (kq_str_cmpcase(answer, ext) != 0)
                return false;
            kq_plugin_callbacksetvoidparameter(0, sound);
            kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(filename));
            kq_plugin_callbacksetvoidparameter(2, nullptr);
            kq_plugin_callbackrunintfunction(entry);
            // Set whatever the plug-in's run returned, so the first plug-in that answers the
            // extension ends the search and rules out the SOUN fallback.
            saved = true;
            return true;
        });
    if (!saved)
        kq_sound_save(sound, filename);
}

// A file its own loader cannot read is still tried by the plug-ins and
// then as a SOUN chunk.
kq_tsound *kq_sound_loadall(const char *filename)
{
    kq_tstr ext;
    kq_str_getfileextension(ext, filename);
    kq_tsound *s = nullptr;
    if (kq_str_cmpcase(ext, "snd") == 0)
        s = kq_sound_load(filename);
    else if (kq_str_cmpcase(ext, "wav") == 0)
        s = kq_sound_loadwav(filename);
    if (s != nullptr)
        return s;
    eachcallback(kq_sound_callbackload, 1, [&](kq_tplugincallback *entry, const char *answer) {
        if (kq_str_cmpcase(answer, ext) != 0)
            return false;
        kq_plugin_callbacksetvoidparameter(0, const_cast<char *>(filename));
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        s = static_cast<kq_tsound *>(kq_plugin_callbackrunvoidfunction(entry));
        // Unlike saving, a plug-in that returns null does not end the walk; the next one with the
        // same extension gets its turn.
        return s != nullptr;
    });
    return s != nullptr ? s : kq_sound_load(filename);
}

// ---- the editor's dialogs ----

namespace {

constexpr const char *kq_sound_methodnames[] = {
    "Crunch level 0 (no compression)", "Crunch level 1 (8 bits log)", "Crunch level 2 (4 bits adpcm)",
    "Crunch level 3 (2 bits adpcm)",   "Crunch level 4 (4 bits log)", "Crunch level 5 (2 bits log)",
};
static_assert(std::size(kq_sound_methodnames) == kq_sound_crunchlast + 1);

// "snd,wav" and the extension every plug-in of the callback answers.
void extensionlist(char *list, const char *callback, int slot)
{
    kq_str_copy(list, "snd,wav");
    eachcallback(callback, slot, [&](kq_tplugincallback *, const char *answer) {
        kq_str_append(list, ",");
        kq_str_append(list, answer);
        return false;
    });
}

// For a "snd" name, the sound converted to the method chosen in the list,
// or to the settings' pack level when none was chosen.
void askmethod(kq_tsound *sound, const char *name)
{
    kq_tstr ext;
    kq_str_getfileextension(ext, name);
    if (kq_str_cmpcase(ext, "snd") != 0)
        return;
    for (int m = 0; m <= kq_sound_crunchlast; m++)
        kq_winbox_addselect(m, kq_sound_methodnames[m], 0);
    int method = 0;
    kq_tstr text = "";
    if (kq_winbox_listselect(&method, text, -1, -1, 0) < 0)
        method = kq_sys_getpack();
    // Works on the caller's record, so the method chosen for the file is also the one the sound
    // has in memory afterwards.
    kq_sound_crunch(sound, method);
}

// Remembered for kq_sound_editorsave, which writes to this name without asking again.
void setname(const char *name)
{
    kq_str_copy(ptr_tglobalsound.editorfilename, name);
}

} // namespace

void kq_sound_editorsaveas(kq_tsound *sound)
{
    if (sound == nullptr)
        return;
    kq_tstr list;
    extensionlist(list, kq_sound_callbacksave, 2);
    kq_tstr name = "";
    kq_winbox_fileselect("Save sound", list, name, -1, -1);
    if (name[0] == 0)
        return;
    setname(name);
    // Has to precede the save, because kq_sound_savechunck stores the samples in whatever method
    // the record has.
    askmethod(sound, name);
    kq_sound_saveall(sound, name);
}

// Saves under the remembered name, or goes to the Save as dialog when there is no name or the file
// has size 0.
void kq_sound_editorsave(kq_tsound *sound)
{
    if (sound == nullptr)
        return;
    const char *name = ptr_tglobalsound.editorfilename;
    if (name[0] == 0 || kq_file_getsize(name) == 0) {
        kq_sound_editorsaveas(sound);
        return;
    }
    kq_file_backup(name);
    askmethod(sound, name);
    kq_sound_saveall(sound, name);
}

// Returns null when no file is chosen as well as when no reader accepts it. In the second case the
// chosen name is remembered all the same.
kq_tsound *kq_sound_editorload()
{
    kq_tstr list;
    extensionlist(list, kq_sound_callbackload, 1);
    kq_tstr name = "";
    kq_winbox_fileselect("Load sound", list, name, -1, -1);
    if (name[0] == 0)
        return nullptr;
    setname(name);
    return kq_sound_loadall(name);
}
