/*
 * Saves the project held in the shared ptr_tbaseedproject as a tree of tagged chunks and loads it
 * back. Saving writes one PRJT chunk through a temporary name that kq_file_closesave settles.
 * Loading checks the version first and then fills the shared project in place, testing the header
 * size, the class count and the code sizes against the bytes present before taking memory for
 * them. It does not free what the project held, so kq_baseedprojectfile_free has to run before a
 * load over an open project.
 */
#include "kq_baseedprojectfile.h"

#include <cstdint>
#include <vector>

#include "kq_array.h"
#include "kq_baseedbasic.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_version.h"

namespace {

// The classes' documents are written at this crunch level.
constexpr int kq_baseed_projectclasspack = 2;
constexpr int kq_baseed_projectvaluebytes = 4;

constexpr char msg_notfound[] = "kq_baseed_loadproject() error: [PRJT] not found!";
constexpr char msg_newer[] = "kq_baseed_loadproject() warning: newer version found.";
constexpr char msg_header[] = "kq_baseed_loadproject() warning: [PCHD] size refused.";
constexpr char msg_count[] = "kq_baseed_loadproject() warning: script class count refused.";
constexpr char msg_object[] = "kq_baseed_loadproject() warning: [ZOXB] size refused.";

void warn(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// The chunks of a class lie directly in the list with nothing around them, so each is written even
// when it has no content. Were one left out, the reader would take the next class's chunk of that
// tag for this class.
void writeclass(int file, const kq_tbaseedbasic &e)
{
    kq_objectchunck_writechildstring(file, "LEVL", e.level);
    kq_objectchunck_writechildstring(file, "ZOXN", e.zoxname);
    kq_objectchunck_writechildstring(file, "LOCA", e.location);
    kq_filechunck_writechildint(file, "FLAG", e.flags);
    const int32_t pos[2] = {e.cursorcolumn, e.cursorline};
    kq_objectchunck_writechildints(file, "POSI", pos, 2);
    kq_winbox_texteditorsavechunck(e.document, file);
    kq_filechunck_openwrite(file, "ZOXB");
    const int size = e.object != nullptr && e.objectsize > 0 ? e.objectsize : 0;
    kq_filechunck_writeint32(file, size);
    if (size > 0)
        kq_filechunck_write(file, e.object, size);
    kq_filechunck_close(file);
}

void writeproject(int file)
{
    const kq_tbaseedproject &p = ptr_tbaseedproject;
    // The pack mode is a global setting: it is changed while the classes are written and put back
    // afterwards. PACK records this earlier value, the one the precompiled header is packed with.
    const int pack = kq_sys_getpack();
    kq_filechunck_openwrite(file, "PRJT");
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_writechildint(file, "PACK", pack);
    kq_filechunck_openwrite(file, "MFLD");
    kq_field_savechunck(p.projectfield, file);
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "PCHD");
    const int headersize = p.precompiledheader != nullptr && p.precompiledheadersize > 0 ? p.precompiledheadersize : 0;
    kq_filechunck_writeint32(file, headersize);
    if (headersize > 0)
        kq_filechunck_writedata(file, headersize, p.precompiledheader, pack);
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "BASI");
    const int count = kq_baseed_getnbbasic();
    kq_filechunck_writeint32(file, count);
    kq_sys_setpack(kq_baseed_projectclasspack);
    for (int i = 0; i < count; i++)
        writeclass(file, p.basic[i]);
    kq_sys_setpack(pack);
    kq_filechunck_close(file);
    kq_filechunck_close(file);
}

// The int32 values at the front of the open chunk: as many as it holds.
int32_t readvalue(int file, int32_t otherwise)
{
    int32_t v = otherwise;
    kq_objectchunck_readints(file, &v, 1);
    return v;
}

// end is the file size, the limit given to the searches. version and pack must be read before
// readclass and readheader, which choose the string form and the unpacking by them.
struct kq_tprojectreader {
    int file;
    int end;
    int version;
    int pack;

    // A child of the open chunk by tag from offset; closes what it opened.
    template <typename F> bool child(const char *tag, int offset, F read)
    {
        // A missing tag skips read, so the target keeps the value it had. An early return inside
        // read still comes back here, and the chunk gets closed.
        if (kq_filechunck_openread(file, end, tag, offset) < 0)
            return false;
        read();
        kq_filechunck_close(file);
        return true;
    }
    void readheader();
    void readclass(kq_tbaseedbasic &e, int *offset);
    void readlist();
};

void kq_tprojectreader::readheader()
{
    kq_tbaseedproject &p = ptr_tbaseedproject;
    child("PCHD", 0, [&] {
        const int payload = kq_filechunck_getpayloadsize(file);
        const int32_t size = readvalue(file, -1);
        // No packed size is stored: the rest of the chunk is the stream.
        const int packed = payload - kq_baseed_projectvaluebytes;
        // A payload of 104 bytes holds 100 packed ones, and the stored size may not exceed what
        // 100 bytes can unpack to in this mode. A damaged size is thus refused before it is
        // allocated; a chunk too short to hold a size reads as -1 and is refused too.
        if (size < 0 || packed < 0 || (size > 0 && size > kq_crunch_getmaxunpacked(packed, pack))) {
            warn(msg_header);
            return;
        }
        if (size == 0)
            return;
        std::vector<uint8_t> stream(static_cast<size_t>(packed));
        auto *block = static_cast<uint8_t *>(kq_mem_allocwritten(static_cast<unsigned>(size)));
        // src and dst are passed on by address, so block keeps the start of the memory for freeing
        // it or handing it over.
        uint8_t *src = stream.data(), *dst = block;
        if (block == nullptr || kq_filechunck_read(file, stream.data(), packed) != packed ||
            kq_crunch_unpackbounded(&src, stream.data() + packed, &dst, size, pack) != 0) {
            warn(msg_header);
            if (block != nullptr)
                kq_mem_dealloc(block);
            return;
        }
        // The project takes ownership only after the whole stream has unpacked.
        p.precompiledheader = block;
        p.precompiledheadersize = size;
    });
}

// Each chunk of a class is the first of its tag from the running offset;
// the offset moves behind the document, and the code is found after it.
void kq_tprojectreader::readclass(kq_tbaseedbasic &e, int *offset)
{
    const int form = kq_objectchunck_stringform(version);
    child("LEVL", *offset, [&] { kq_objectchunck_readstring(file, form, e.level); });
    child("ZOXN", *offset, [&] { kq_objectchunck_readstring(file, form, e.zoxname); });
    child("LOCA", *offset, [&] { kq_objectchunck_readstring(file, form, e.location); });
    child("FLAG", *offset, [&] { e.flags = readvalue(file, 0); });
    child("POSI", *offset, [&] {
        int32_t pos[2] = {0, 0};
        kq_objectchunck_readints(file, pos, 2);
        e.cursorcolumn = pos[0];
        e.cursorline = pos[1];
    });
    if (kq_filechunck_openread(file, end, "ETXT", *offset) >= 0) {
        // Closing gives the offset behind the document, but the loader opens the chunk again
        // itself and needs the offset from before.
        const int from = *offset;
        *offset = kq_filechunck_close(file);
        // An empty chunk stands for a class without a document.
        e.document = kq_winbox_texteditorloadchunck(file, end, from);
    }
    // The offset is not moved past this chunk. The next class still finds its own code, because it
    // looks for it only behind its own document.
    child("ZOXB", *offset, [&] {
        const int room = kq_filechunck_getpayloadsize(file) - kq_baseed_projectvaluebytes;
        const int32_t size = readvalue(file, 0);
        if (size < 0 || size > room) {
            warn(msg_object);
            return;
        }
        if (size == 0)
            return;
        void *bytes = kq_mem_allocwritten(static_cast<unsigned>(size));
        // A short read frees the bytes and leaves object and size as they were, so half-filled
        // code is never kept.
        if (bytes != nullptr && kq_filechunck_read(file, bytes, size) == size) {
            e.object = bytes;
            e.objectsize = size;
        } else if (bytes != nullptr) {
            kq_mem_dealloc(bytes);
        }
    });
}

void kq_tprojectreader::readlist()
{
    kq_tbaseedproject &p = ptr_tbaseedproject;
    // Without a BASI chunk, one tagged SCPT is read in the same way.
    if (kq_filechunck_openread(file, end, "BASI", 0) < 0 && kq_filechunck_openread(file, end, "SCPT", 0) < 0)
        return;
    const int payload = kq_filechunck_getpayloadsize(file);
    const int32_t count = readvalue(file, 0);
    // The product is taken in 64 bits, as a huge count could wrap in 32 bits, look small and pass
    // the test.
    if (count < 0 || int64_t(count) * kq_baseed_projectclassbytes > int64_t(payload) - kq_baseed_projectvaluebytes) {
        warn(msg_count);
    } else if (count > 0) {
        kq_array_createdebug(&p.nbbasic, reinterpret_cast<void **>(&p.basic), static_cast<int>(sizeof(kq_tbaseedbasic)),
                             count, __FILE__, __LINE__);
        int offset = kq_baseed_projectvaluebytes;
        // Runs over the array's own count rather than the number from the file, so it cannot go
        // past what was created.
        for (int k = 0; k < kq_baseed_getnbbasic(); k++)
            readclass(p.basic[k], &offset);
    }
    kq_filechunck_close(file);
}

} // namespace

int kq_baseed_saveproject(const char *path)
{
    if (path == nullptr || path[0] == 0)
        return -1;
    char temporary[kq_file_namesize] = {};
    int file = -1;
    kq_file_opensave(path, &file, temporary);
    if (file < 0)
        return -1;
    writeproject(file);
    // writeproject returns nothing, so the result of closing is what tells the caller whether the
    // save worked.
    return kq_file_closesave(file, path, temporary);
}

int kq_baseedprojectfile_read(const char *path)
{
    const int size = path != nullptr ? kq_file_getsize(path) : 0;
    if (size <= 0)
        return -1;
    int file = -1;
    kq_file_open(path, &file, 1);
    if (file < 0)
        return -1;
    if (kq_filechunck_openread(file, size, "PRJT", 0) < 0) {
        warn(msg_notfound);
        kq_file_close(file);
        return -1;
    }
    kq_tprojectreader r{file, size, kq_baseed_projectversionnovers, 0};
    r.child("VERS", 0, [&] { r.version = readvalue(file, kq_baseed_projectversionnovers); });
    // A newer file is refused before anything is stored, so each return of -1 leaves the project
    // as it was.
    if (r.version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        warn(msg_newer);
        kq_file_close(file);
        return -1;
    }
    r.child("PACK", 0, [&] { r.pack = readvalue(file, 0); });
    r.child("MFLD", 0, [&] { ptr_tbaseedproject.projectfield = kq_field_loadchunck(file, size, 0); });
    r.readheader();
    r.readlist();
    kq_filechunck_close(file);
    kq_file_close(file);
    // The result is 0 even if the header, the class list or a class's code was refused; the rest
    // is still loaded.
    return 0;
}

void kq_baseedprojectfile_free()
{
    kq_tbaseedproject &p = ptr_tbaseedproject;
    if (p.precompiledheadersize != 0 && p.precompiledheader != nullptr)
        kq_mem_dealloc(p.precompiledheader);
    p.precompiledheader = nullptr;
    p.precompiledheadersize = 0;
    // Objects are freed by class index, so this loop must finish before the array itself goes.
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        kq_tbaseedbasic &e = p.basic[i];
        if (e.document != nullptr)
            kq_winbox_texteditorfree(e.document);
        e.document = nullptr;
        kq_baseed_basicfreeobject(i);
    }
    kq_array_freedebug(&p.nbbasic, reinterpret_cast<void **>(&p.basic), __FILE__, __LINE__);
    kq_tfield *field = p.projectfield;
    // Cleared before the free, so the shared pointer never leads to a field that is being torn
    // down.
    p.projectfield = nullptr;
    if (field != nullptr)
        kq_field_free(field);
    p.basicpassword[0] = 0;
}
