// The 3D Studio binary reader: chunk search, summary, mesh objects, lights,
// cameras, material entries, the keyframer and the import into a
// scene-assembly record. Every lookup searches the file afresh; the import
// serves it from a memory file so that lookups stay off the disk.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_str.h"
#include "kq_sys.h"

// Non-null marks an import under way: kq_converter3d_record3ds sets it just after opening the pool
// it lives in, clears it just after deleting that pool, and returns null if it finds it set. The
// readers overwrite its windows as they search, so code that calls one reader from inside another
// copies the struct first and puts it back afterwards, as kq_converter3d_3dsgetnamedobject does.
kq_t3dsglobal *ptr_t3dsglobal = nullptr;

namespace {

// Sized for readname(), which takes at most 511 characters from the file and adds a terminator; a
// buffer of this size holds whatever it returns.
constexpr int kq_3ds_namesize = 512;

void warn(const char *text)
{
    kq_winbox_printconsol((std::string("kq_converter3d_import3ds() warning: ") + text).c_str());
}

void parentnotfound()
{
    kq_winbox_printconsol("kq_converter3d_import3ds() error in animation: Parent id not found!");
}

// Warns and yields -1 in one expression, so that a reader can leave with "return fail(...)".
int fail(const char *text)
{
    warn(text);
    return -1;
}

// The memory file of the import under way: its lookups copy from the
// buffer rather than open a handle each.
struct kq_t3dsview {
    // Borrowed from the caller of kq_converter3d_record3ds, not copied; the view is reset before
    // that function returns, so the pointer does not outlive the path.
    const char *name = nullptr;
    // Null when no view is set, and then lookups go through a file handle. It points into the
    // memory file's buffer, so the view has to be dropped before that file is uninstalled.
    const uint8_t *data = nullptr;
    int size = 0;
};
kq_t3dsview kq_3ds_view;

// The import hands the same path pointer down to its readers, so the pointer test settles nearly
// all lookups; the string comparison covers a caller that holds its own copy of the path.
bool inview(const char *file)
{
    return kq_3ds_view.data != nullptr && (file == kq_3ds_view.name || kq_str_cmpcase(file, kq_3ds_view.name) == 0);
}

int filesize(const char *file)
{
    return inview(file) ? kq_3ds_view.size : kq_file_getsize(file);
}

// n bytes at offset into out, the rest zero; the bytes delivered.
int readat(const char *file, int offset, void *out, int n)
{
    // Clearing first means that a short or failed read leaves zeros, so the number readers built
    // on this give 0 for missing bytes instead of stack garbage.
    std::memset(out, 0, static_cast<size_t>(n));
    if (offset < 0 || n <= 0)
        return 0;
    if (inview(file)) {
        // Clamps to what the buffer still holds: with 100 bytes, offset 96 and n 6, 4 bytes are
        // copied, 2 stay zero and 4 is returned. Comparing n with size - offset avoids the
        // overflow that offset + n could have near the top of the int range.
        const int got = offset >= kq_3ds_view.size ? 0 : n < kq_3ds_view.size - offset ? n : kq_3ds_view.size - offset;
        std::memcpy(out, kq_3ds_view.data + offset, static_cast<size_t>(got));
        return got;
    }
    int handle = -1;
    kq_file_open(file, &handle, 1);
    if (handle < 0)
        return 0;
    kq_file_seek(handle, offset, 0);
    // A seek that did not land on the offset reads nothing, as the bytes would come from the wrong
    // place and be taken for a chunk.
    const int got = kq_file_getpos(handle) == offset ? kq_file_read(handle, out, n) : 0;
    kq_file_close(handle);
    // A negative result becomes 0, so callers just compare the count with what they asked for.
    return got < 0 ? 0 : got;
}

// Builds the value from single bytes, so neither the host's byte order nor the alignment of p
// matters: the bytes 10 41 give 0x4110.
uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
float lef(const uint8_t *p)
{
    const uint32_t u = le32(p);
    float f;
    // Copies the bit pattern with memcpy, since reading a uint32_t through a float pointer would
    // break the aliasing rules.
    std::memcpy(&f, &u, 4);
    return f;
}

// Gives 0 to 65535; callers that store a signed field cast the result to int16_t themselves, which
// turns 0xFFFF into -1.
int read16(const char *file, int offset)
{
    uint8_t b[2];
    readat(file, offset, b, 2);
    return le16(b);
}
int read32(const char *file, int offset)
{
    uint8_t b[4];
    readat(file, offset, b, 4);
    return static_cast<int>(le32(b));
}
void readfloats(const char *file, int offset, float *out, int n)
{
    // 64 bytes bound n to 16 floats; the largest request here is the 12 of an object's matrix. A
    // bigger one needs a bigger buffer.
    uint8_t b[64];
    readat(file, offset, b, n * 4);
    for (int i = 0; i < n; i++)
        out[i] = lef(b + 4 * i);
}
float readfloat(const char *file, int offset)
{
    float f = 0;
    readfloats(file, offset, &f, 1);
    return f;
}

// The string at offset, bounded by end: its whole length (at most 511),
// keeping its first keep - 1 characters terminated in out.
int readname(const char *file, int offset, int end, char *out, int keep)
{
    char s[kq_3ds_namesize];
    // A window that ends at or before offset leaves no room: nothing is read, and the result is an
    // empty name of length 0.
    const int room = end - offset < kq_3ds_namesize - 1 ? end - offset : kq_3ds_namesize - 1;
    readat(file, offset, s, room > 0 ? room : 0);
    s[room > 0 ? room : 0] = 0;
    const int length = static_cast<int>(std::strlen(s));
    const int kept = length < keep - 1 ? length : keep - 1;
    std::memcpy(out, s, static_cast<size_t>(kept));
    out[kept] = 0;
    // The full length is returned even when out was cut, because callers use it to find the data
    // behind the name. A 20-character name with keep 12 stores 11 characters and returns 20, and
    // the next field starts 21 bytes after the name's offset.
    return length;
}


// Copies the text with its terminator into the current pool, so the string lives as long as the
// pool and has no free of its own.
char *poolstring(const char *s)
{
    return static_cast<char *>(kq_memsecure_copyalloc(s, static_cast<int>(std::strlen(s)) + 1));
}

// Cells come zeroed, which the readers count on: a field whose chunk is missing is simply left at
// 0. A count of 0 or less gives null, the header's rule for empty arrays.
template <typename T> T *poolcells(int n)
{
    return n > 0 ? static_cast<T *>(kq_memsecure_clearalloc(static_cast<int>(sizeof(T)) * n)) : nullptr;
}

// Searches id among the chunks of w, narrowing w on success.
bool find(const char *file, int id, kq_t3dswindow &w)
{
    // Success narrows w to the found chunk alone, so a caller looking for a sibling next has to
    // reset w to the parent's window first; that is the reason for the many "w = inner" lines.
    return kq_converter3d_3dsfindchunk(file, id, &w.start, &w.end) == 0;
}

// The children of a chunk found in w whose own data takes skip bytes.
kq_t3dswindow children(const kq_t3dswindow &w, int skip)
{
    // The 6 bytes are the chunk header, a 2-byte id and a 4-byte length. A chunk at 100 to 200
    // with 12 bytes of its own data has its children in 118 to 200.
    return {w.start + 6 + skip, w.end};
}

// Searches a copy, so the parent window can serve the next test unchanged.
bool has(const char *file, int id, const kq_t3dswindow &parent)
{
    kq_t3dswindow w = parent;
    return find(file, id, w);
}

// The magic chunk and MDATA as the item readers locate them.
bool locate(const char *file, kq_t3dswindow &mdata)
{
    const int size = filesize(file);
    kq_t3dswindow &magic = ptr_t3dsglobal->magic;
    magic = {0, size};
    // Two ids are accepted for the top chunk, both looked for from offset 0; the message is
    // printed when neither is there.
    if (!find(file, 0x4D4D, magic)) {
        magic = {0, size};
        if (!find(file, 0xC23D, magic)) {
            warn("M3DMAGIC not found!");
            return false;
        }
    }
    mdata = children(magic, 0);
    if (!find(file, 0x3D3D, mdata)) {
        warn("MDATA not found!");
        return false;
    }
    // Both the stored window and the caller's cover the chunk itself, header included, so callers
    // step inside with children(mdata, 0).
    ptr_t3dsglobal->mdata = mdata;
    return true;
}

// The position in this list is the index in the item's flag array, and the ids are not in rising
// order: flag[3] is 0x4017 and flag[4] is 0x4013. Reordering it would change what the stored flags
// mean.
constexpr int kq_3ds_flags[8] = {0x4010, 0x4011, 0x4012, 0x4017, 0x4013, 0x4014, 0x4015, 0x4016};

// The n-th named object holding kind: its children window, the kind's
// chunk window and its name.
bool namedobject(const char *file, int kind, int n, kq_t3dswindow &items, kq_t3dswindow &item, char *name)
{
    kq_t3dswindow mdata{};
    if (!locate(file, mdata))
        return false;
    kq_t3dswindow w = children(mdata, 0);
    // Tested ahead of the walk so that a file with no named object at all gets a different message
    // from one with too few of the wanted kind.
    if (!has(file, 0x4000, w)) {
        warn("NAMED_OBJECT not found!");
        return false;
    }
    int count = 0;
    while (find(file, 0x4000, w)) {
        ptr_t3dsglobal->namedobject = w;
        const int length = readname(file, w.start + 6, w.end, name, kq_3ds_namesize);
        // The object's children follow its zero-terminated name: for a chunk at 1000 named "Box01"
        // they start at 1000 + 6 + 5 + 1 = 1012.
        items = children(w, length + 1);
        item = items;
        // Objects without the wanted kind do not advance count, so n numbers meshes, lights and
        // cameras separately. In a file holding mesh, light, mesh, kind 0x4100 with n = 1 gives
        // the third object.
        if (find(file, kind, item) && ++count == n + 1)
            return true;
        // Goes on right behind this object, with the end widened again to that of MDATA, since
        // find() had narrowed it to the object.
        w = {w.end, mdata.end};
    }
    warn("NAMED_OBJECT needed not found!");
    return false;
}

// The flags are carried by the mere presence of a chunk among the object's children; their content
// is not read.
void readflags(const char *file, const kq_t3dswindow &items, int32_t *flag)
{
    for (int i = 0; i < 8; i++)
        flag[i] = has(file, kq_3ds_flags[i], items) ? 1 : 0;
}

// The bytes of a chunk after its header, at most its (clamped) length.
struct kq_t3dsbytes {
    uint8_t *data = nullptr;
    // After construction this is the number of bytes delivered, which can be less than the chunk
    // announces; parsers have to bound their reads by it, not by the window.
    int size = 0;
    kq_t3dsbytes(const char *file, const kq_t3dswindow &w, int skip)
    {
        size = w.end - w.start - 6 - skip;
        if (size <= 0) {
            size = 0;
            return;
        }
        // The window was already clamped by the chunk search, so a damaged length cannot ask for
        // more memory than the file has bytes.
        data = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(size)));
        size = readat(file, w.start + 6 + skip, data, size);
    }
    // Frees the buffer at the end of the scope, so the early returns of the readers need no
    // cleanup of their own.
    ~kq_t3dsbytes() { kq_mem_dealloc(data); }
    // A copy would own the same buffer, and both destructors would free it.
    kq_t3dsbytes(const kq_t3dsbytes &) = delete;
    kq_t3dsbytes &operator=(const kq_t3dsbytes &) = delete;
};

} // namespace

// Walks siblings only: it reads the 6-byte header at the current position, compares the id, and
// otherwise hops ahead by the length, which counts the header too. With chunks at 16 (length 10)
// and 26 (length 50, the wanted id), a window of 16 to 200 becomes 26 to 76. Children are reached
// by a new search in a window from children().
int kq_converter3d_3dsfindchunk(const char *file, int id, int32_t *start, int32_t *end)
{
    if (file == nullptr || start == nullptr || end == nullptr)
        return -1;
    const int size = filesize(file);
    // The window has to start inside the file and end within it; anything else counts as not found
    // and is left as it was.
    if (*start < 0 || *start >= size || *end > size)
        return -1;
    int position = *start;
    // A window (s, e) with e at or before s names the one chunk at s.
    const int limit = *end > *start ? *end : size;
    // The test sits at the bottom so that a window whose end is not past its start still gets its
    // one chunk examined; kq_converter3d_3dsgetinfo uses (0, 0) that way to test just the first
    // chunk.
    do {
        uint8_t h[6];
        // Fewer than 6 bytes left cannot hold a header, and the zeros that readat() filled in must
        // not be taken for one.
        if (readat(file, position, h, 6) < 6)
            return -1;
        // A length of 2^31 or more turns negative here and so falls under the cases below 6: a
        // matching chunk then shrinks to its bare header, and any other ends the walk.
        const int length = static_cast<int>(le32(h + 2));
        if (le16(h) == id) {
            *start = position;
            // A length past the window (or the file) ends there.
            const int64_t stop = static_cast<int64_t>(position) + (length < 6 ? 6 : static_cast<uint32_t>(length));
            *end = static_cast<int32_t>(stop > limit ? limit : stop);
            return 0;
        }
        // A length below 6 would never advance: it ends the walk.
        if (length < 6 || static_cast<int64_t>(position) + length > limit)
            return -1;
        // The sum was checked against limit in 64 bits just above, so it neither overflows nor
        // leaves the file.
        position += length;
    } while (position < *end);
    return -1;
}

// The summary has to arrive zeroed: most fields are written only when their chunk exists, and the
// item counts are added to, not set. The counts decide how many items kq_converter3d_3dsload asks
// for. A file without a keyframer is no failure; its animation length stays 0.
int kq_converter3d_3dsgetinfo(const char *file, kq_t3dsinfo *info)
{
    if (file == nullptr || info == nullptr || ptr_t3dsglobal == nullptr)
        return -1;
    const int size = filesize(file);
    kq_t3dswindow first{0, 0};
    kq_t3dswindow top{0, size};
    if (!find(file, 0x4D4D, first) && !find(file, 0xC23D, top)) {
        first = {0, 0};
        if (!find(file, 0x3D3D, first))
            return fail("M3DMAGIC not found!");
    }
    // Offset 6 lies just behind the header of a chunk at offset 0, which is where its children
    // begin.
    kq_t3dswindow mdata{6, size};
    if (!find(file, 0x3D3D, mdata))
        return fail("MDATA not found!");
    ptr_t3dsglobal->mdata = mdata;
    const kq_t3dswindow items = children(mdata, 0);
    // Starts each search again from the first child of MDATA, so the chunks may come in any order
    // in the file.
    const auto chunk = [&](int id, kq_t3dswindow &w) {
        w = items;
        return find(file, id, w);
    };
    kq_t3dswindow w{};
    if (chunk(0x3D3E, w))
        info->meshversion = read32(file, w.start + 6);
    const struct {
        int id;
        float *to;
        int n;
    } floats[] = {{0x0100, &info->masterscale, 1}, {0x1400, &info->loshadowbias, 1}, {0x1410, &info->hishadowbias, 1},
                  {0x1450, &info->shadowfilter, 1}, {0x1460, &info->raybias, 1}, {0x1500, info->oconsts, 3},
                  {0x2300, info->distancecue, 4}};
    for (const auto &f : floats)
        if (chunk(f.id, w))
            readfloats(file, w.start + 6, f.to, f.n);
    const struct {
        int id;
        int16_t *to;
    } shorts[] = {{0x1420, &info->shadowmapsize}, {0x1430, &info->shadowsamples}, {0x1440, &info->shadowrange}};
    for (const auto &s : shorts)
        if (chunk(s.id, w))
            *s.to = static_cast<int16_t>(read16(file, w.start + 6));
    // For these the presence of the chunk is the whole value, so the loop writes 1 or 0 in either
    // case instead of skipping the missing ones.
    const struct {
        int id;
        int32_t *to;
    } flags[] = {{0x1101, &info->usebitmap},      {0x1201, &info->usesolid},       {0x1301, &info->usegradient},
                 {0x2210, &info->fogbackground},  {0x2310, &info->dcuebackground}, {0x2201, &info->usefog},
                 {0x2303, &info->uselayerfog},    {0x2301, &info->usedistancecue}};
    for (const auto &f : flags)
        *f.to = chunk(f.id, w) ? 1 : 0;
    if (chunk(0x2100, w)) {
        // Prefers the colour under 0x0013 and falls back to 0x0010; the start of -1 marks that
        // neither exists and keeps the zeroed ambient.
        kq_t3dswindow c = children(w, 0);
        if (!find(file, 0x0013, c)) {
            c = children(w, 0);
            if (!find(file, 0x0010, c))
                c = {-1, -1};
        }
        if (c.start >= 0)
            readfloats(file, c.start + 6, info->ambient, 3);
    }
    if (chunk(0x1100, w)) {
        uint8_t b[12];
        readat(file, w.start + 6, b, 12);
        std::memcpy(info->bitmap, b, 12);
        // The stored name may fill all 12 bytes, so the 13th cell is terminated by hand.
        info->bitmap[12] = 0;
    }
    if (chunk(0x1200, w)) {
        kq_t3dswindow c = children(w, 0);
        if (find(file, 0x0012, c))
            readat(file, c.start + 6, info->solid, 3);
    }
    // Both fog chunks hold 16 bytes of their own before the colour child, four floats in one and
    // three floats and an int in the other, so one skip fits both. Components are scaled by 255
    // and truncated: 0.5 becomes 127.
    const auto colour = [&](const kq_t3dswindow &parent, int32_t *to) {
        kq_t3dswindow c = children(parent, 16);
        if (!find(file, 0x0010, c))
            return;
        float f[3];
        readfloats(file, c.start + 6, f, 3);
        for (int i = 0; i < 3; i++)
            to[i] = kq_converter3d_toint(f[i] * 255);
    };
    if (chunk(0x2200, w)) {
        readfloats(file, w.start + 6, info->fog, 4);
        colour(w, info->fogcolor);
    }
    if (chunk(0x2302, w)) {
        readfloats(file, w.start + 6, info->layerfog, 3);
        // Offset 18 is the 6-byte header plus the three floats read just above.
        info->layerfogtype = read32(file, w.start + 18);
        colour(w, info->layerfogcolor);
    }
    // One walk of the named objects counts every kind.
    kq_t3dswindow o = items;
    while (find(file, 0x4000, o)) {
        char name[kq_3ds_namesize];
        const kq_t3dswindow inner = children(o, readname(file, o.start + 6, o.end, name, kq_3ds_namesize) + 1);
        ptr_t3dsglobal->camera = inner;
        // Applies the same test as namedobject(), so each index below these counts reaches an
        // object there; a change to one has to be made in the other. An object holding more than
        // one kind counts once for each.
        info->nbobj += has(file, 0x4100, inner) ? 1 : 0;
        info->nbcamera += has(file, 0x4700, inner) ? 1 : 0;
        info->nblight += has(file, 0x4600, inner) ? 1 : 0;
        o = {o.end, mdata.end};
    }
    kq_t3dswindow m = items;
    while (find(file, 0xAFFF, m)) {
        info->nbmatent++;
        m = {m.end, mdata.end};
    }
    kq_t3dswindow kf{6, size};
    if (find(file, 0xB000, kf)) {
        kq_t3dswindow h = children(kf, 0);
        if (find(file, 0xB00A, h)) {
            char name[14];
            const int length = readname(file, h.start + 8, h.end, name, 14);
            // The header chunk holds 2 bytes, a zero-terminated name and then the length, so the
            // length is at 8 + name + 1. With an 8-character name that is h.start + 17.
            info->animlength = read16(file, h.start + 9 + length);
        }
    }
    return 0;
}

// Reads the n-th object that has a mesh chunk. Points and faces are required; mapping, matrix and
// colour are optional and stay zero, so obj has to arrive zeroed. The face chunk also carries the
// material groups, whose names are turned into indexes through kq_converter3d_3dsgetmatentry. The
// arrays belong to the current pool.
int kq_converter3d_3dsgetnamedobject(const char *file, kq_t3dsobj *obj, int n)
{
    if (file == nullptr || obj == nullptr || ptr_t3dsglobal == nullptr)
        return -1;
    char name[kq_3ds_namesize];
    kq_t3dswindow items{}, mesh{};
    if (!namedobject(file, 0x4100, n, items, mesh, name))
        return -1;
    obj->name = poolstring(name);
    readflags(file, items, obj->flag);
    ptr_t3dsglobal->mesh = mesh;
    const kq_t3dswindow inner = children(mesh, 0);
    kq_t3dswindow w = inner;
    if (!find(file, 0x4110, w))
        return fail("POINT_ARRAY not found!");
    {
        kq_t3dsbytes b(file, w, 0);
        // A chunk too short for the count gives 0, and the bound below is then 0 as well, since
        // division truncates toward zero; count cannot turn negative. A declared 100 points in a
        // 602-byte payload is cut to (602 - 2) / 12 = 50.
        int count = b.size >= 2 ? le16(b.data) : 0;
        // Never more points than the chunk holds.
        if (count > (b.size - 2) / 12)
            count = (b.size - 2) / 12;
        obj->nbvertex = static_cast<uint16_t>(count);
        obj->vertex = poolcells<float>(count * 3);
        for (int i = 0; i < count * 3; i++)
            obj->vertex[i] = lef(b.data + 2 + 4 * i);
    }
    kq_t3dswindow fa = inner;
    if (!find(file, 0x4120, fa))
        return fail("FACE_ARRAY not found!");
    {
        // The payload holds the count, 8 bytes per face and then the group chunks, so its size
        // gives just an upper bound for the faces.
        kq_t3dsbytes b(file, fa, 0);
        int count = b.size >= 2 ? le16(b.data) : 0;
        if (count > (b.size - 2) / 8)
            count = (b.size - 2) / 8;
        obj->nbface = static_cast<uint16_t>(count);
        obj->face = poolcells<kq_t3dsface>(count);
        for (int i = 0; i < count; i++) {
            const uint8_t *p = b.data + 2 + 8 * i;
            obj->face[i] = {le16(p), le16(p + 2), le16(p + 4), le16(p + 6), -1};
        }
    }
    // The entry count, from a summary of its own.
    int nbmatent = 0;
    {
        // Cleared because kq_converter3d_3dsgetinfo adds to its counts.
        auto *info = static_cast<kq_t3dsinfo *>(kq_mem_clearalloc(sizeof(kq_t3dsinfo)));
        // The summary reader moves the shared windows; they are put back so that the mesh window
        // stored above survives.
        const kq_t3dsglobal keep = *ptr_t3dsglobal;
        if (kq_converter3d_3dsgetinfo(file, info) == 0)
            nbmatent = info->nbmatent;
        *ptr_t3dsglobal = keep;
        kq_mem_dealloc(info);
    }
    // The groups start behind the 6-byte header, the 2-byte count and the faces: with 12 faces
    // that is fa.start + 104.
    kq_t3dswindow g{fa.start + 8 + 8 * obj->nbface, fa.end};
    int material = 0;
    // The start test is needed because the chunk search takes an empty window as naming the one
    // chunk at its start; without it the walk would look at whatever follows the face chunk.
    while (g.start < fa.end && find(file, 0x4130, g)) {
        char group[17];
        // Group and entry names are both cut to 16 characters, so an overlong name is still
        // compared like with like; the full length is kept to find the face list behind it.
        const int length = readname(file, g.start + 6, g.end, group, 17);
        auto *entry = static_cast<kq_t3dsmatent *>(kq_mem_clearalloc(sizeof(kq_t3dsmatent)));
        const kq_t3dsglobal keep = *ptr_t3dsglobal;
        for (int m = 0; m < nbmatent; m++) {
            std::memset(entry, 0, sizeof *entry);
            // Stops at the first entry that cannot be read, the same place where
            // kq_converter3d_3dsload cuts its table, so an index matched here stays inside that
            // table.
            if (kq_converter3d_3dsgetmatentry(file, entry, m) != 0)
                break;
            if (kq_str_cmpcase(entry->name, group) == 0) {
                material = m;
                break;
            }
        }
        *ptr_t3dsglobal = keep;
        kq_mem_dealloc(entry);
        kq_t3dsbytes b(file, g, length + 1);
        int count = b.size >= 2 ? le16(b.data) : 0;
        if (count > (b.size - 2) / 2)
            count = (b.size - 2) / 2;
        // A face listed in several groups ends up with the material of the last one.
        for (int i = 0; i < count; i++) {
            const int f = le16(b.data + 2 + 2 * i);
            // An index past the faces names none.
            if (f < obj->nbface)
                obj->face[f].material = static_cast<int16_t>(material);
        }
        g = {g.end, fa.end};
    }
    // Allocated for every point even without a mapping chunk, because
    // kq_converter3d_3dsconvertobj3d reads a pair for each face corner without asking nbtexture;
    // missing pairs read as 0.
    obj->texture = poolcells<float>(obj->nbvertex * 2);
    w = inner;
    if (find(file, 0x4140, w)) {
        kq_t3dsbytes b(file, w, 2);
        // The number of pairs comes from the bytes present, not from the stored count skipped
        // above. With 30 points and 160 bytes, 20 pairs are filled and the other 10 stay 0.
        const int pairs = b.size / 8 < obj->nbvertex ? b.size / 8 : obj->nbvertex;
        for (int i = 0; i < pairs * 2; i++)
            obj->texture[i] = lef(b.data + 4 * i);
        obj->nbtexture = obj->nbvertex;
    }
    w = inner;
    if (find(file, 0x4160, w))
        readfloats(file, w.start + 6, obj->matrix, 12);
    w = inner;
    if (find(file, 0x4165, w))
        readat(file, w.start + 6, &obj->color, 1);
    return 0;
}

// Here n counts just the named objects that hold a light chunk. The record has to arrive zeroed,
// as colour, ranges and excluded name are written only when their chunks exist.
int kq_converter3d_3dsgetnlight(const char *file, kq_t3dslight *light, int n)
{
    if (file == nullptr || light == nullptr || ptr_t3dsglobal == nullptr)
        return -1;
    char name[kq_3ds_namesize];
    kq_t3dswindow items{}, l{};
    if (!namedobject(file, 0x4600, n, items, l, name))
        return -1;
    light->name = poolstring(name);
    readflags(file, items, light->flag);
    ptr_t3dsglobal->light = l;
    float p[3];
    readfloats(file, l.start + 6, p, 3);
    light->x = p[0];
    light->y = p[1];
    light->z = p[2];
    // The position takes 12 bytes ahead of the first child, so the search starts at l.start + 18;
    // starting earlier would read floats as chunk headers.
    const kq_t3dswindow inner = children(l, 12);
    kq_t3dswindow w = inner;
    if (find(file, 0x0010, w)) {
        readfloats(file, w.start + 6, p, 3);
        light->r = p[0] * 255;
        light->g = p[1] * 255;
        light->b = p[2] * 255;
    }
    light->off = has(file, 0x4620, inner) ? 1 : 0;
    const struct {
        int id;
        float *to;
    } floats[] = {{0x465A, &light->outerrange}, {0x4659, &light->innerrange}, {0x465B, &light->multiplier}};
    for (const auto &f : floats) {
        w = inner;
        if (find(file, f.id, w))
            *f.to = readfloat(file, w.start + 6);
    }
    w = inner;
    // Keeps the first 11 characters of the name, the field having 12 cells.
    if (find(file, 0x4654, w))
        readname(file, w.start + 6, w.end, light->exclude, 12);
    light->attenuate = has(file, 0x4625, inner) ? 1 : 0;
    return 0;
}

int kq_converter3d_3dsgetncamera(const char *file, kq_t3dscamera *camera, int n)
{
    if (file == nullptr || camera == nullptr || ptr_t3dsglobal == nullptr)
        return -1;
    char name[kq_3ds_namesize];
    kq_t3dswindow items{}, c{};
    if (!namedobject(file, 0x4700, n, items, c, name))
        return -1;
    camera->name = poolstring(name);
    readflags(file, items, camera->flag);
    ptr_t3dsglobal->camera = c;
    float f[8];
    // The eight floats fill 32 bytes directly behind the header, which is the skip given to
    // children() below. The array is reused for the range pair once these are stored.
    readfloats(file, c.start + 6, f, 8);
    camera->x = f[0];
    camera->y = f[1];
    camera->z = f[2];
    camera->targetx = f[3];
    camera->targety = f[4];
    camera->targetz = f[5];
    camera->bank = f[6];
    camera->lens = f[7];
    const kq_t3dswindow inner = children(c, 32);
    camera->seecone = has(file, 0x4710, inner) ? 1 : 0;
    kq_t3dswindow w = inner;
    if (find(file, 0x4720, w)) {
        readfloats(file, w.start + 6, f, 2);
        camera->nearrange = f[0];
        camera->farrange = f[1];
    }
    return 0;
}

// ---- material entries ----

namespace {

// Says how a row of the material table is read: a colour in child chunks, a percentage in a child
// chunk, a short or a float directly in the chunk, or presence alone.
enum class kq_e3dsmat { colour, percent, shading, flag, wiresize };

struct kq_t3dsmatrow {
    int id;
    const char *name; // its message when required, else null
    kq_e3dsmat kind;
    // Byte offsets into kq_t3dsmatent. The second is used by colour rows for their 0x0012 variant
    // and is 0 elsewhere.
    size_t field, linear;
};

#define KQ_3DSAT(f) offsetof(kq_t3dsmatent, f)
// Rows are handled in this order, so the first missing required chunk decides the message. A row's
// kind has to agree with the type at its offset, because the writes go through a cast pointer:
// three bytes for a colour, an int16_t for percentages, flags and shading.
const kq_t3dsmatrow kq_3ds_matrows[] = {
    {0xA010, "MAT_AMBIENT not found!", kq_e3dsmat::colour, KQ_3DSAT(ambient), KQ_3DSAT(ambientlin)},
    {0xA020, "MAT_DIFFUSE not found!", kq_e3dsmat::colour, KQ_3DSAT(diffuse), KQ_3DSAT(diffuselin)},
    {0xA030, "MAT_SPECULAR not found!", kq_e3dsmat::colour, KQ_3DSAT(specular), KQ_3DSAT(specularlin)},
    {0xA040, "MAT_SHININESS not found!", kq_e3dsmat::percent, KQ_3DSAT(shininess), 0},
    {0xA041, "MAT_SHIN2PCT not found!", kq_e3dsmat::percent, KQ_3DSAT(shin2), 0},
    {0xA050, "MAT_TRANSPARENCY not found!", kq_e3dsmat::percent, KQ_3DSAT(transparency), 0},
    {0xA052, nullptr, kq_e3dsmat::percent, KQ_3DSAT(xpfall), 0},
    {0xA240, nullptr, kq_e3dsmat::flag, KQ_3DSAT(usexpfall), 0},
    {0xA053, nullptr, kq_e3dsmat::percent, KQ_3DSAT(refblur), 0},
    {0xA100, "MAT_SHADING not found!", kq_e3dsmat::shading, KQ_3DSAT(shading), 0},
    {0xA250, nullptr, kq_e3dsmat::flag, KQ_3DSAT(userefblur), 0},
    {0xA080, nullptr, kq_e3dsmat::flag, KQ_3DSAT(selfillum), 0},
    {0xA081, nullptr, kq_e3dsmat::flag, KQ_3DSAT(twoside), 0},
    {0xA082, nullptr, kq_e3dsmat::flag, KQ_3DSAT(decal), 0},
    {0xA083, nullptr, kq_e3dsmat::flag, KQ_3DSAT(additive), 0},
    {0xA085, nullptr, kq_e3dsmat::flag, KQ_3DSAT(wire), 0},
    {0xA088, nullptr, kq_e3dsmat::flag, KQ_3DSAT(facemap), 0},
    {0xA08C, nullptr, kq_e3dsmat::flag, KQ_3DSAT(phongsoft), 0},
    {0xA08E, nullptr, kq_e3dsmat::flag, KQ_3DSAT(wireabs), 0},
    {0xA087, nullptr, kq_e3dsmat::wiresize, KQ_3DSAT(wiresize), 0},
};

// The position here is the index in the entry's map array; the import takes its texture name from
// the first, 0xA200.
constexpr int kq_3ds_maps[16] = {0xA200, 0xA33E, 0xA33A, 0xA340, 0xA210, 0xA342, 0xA230, 0xA344,
                                 0xA204, 0xA348, 0xA33C, 0xA346, 0xA33D, 0xA34A, 0xA220, 0xA34C};

// Missing children leave their fields alone, so the map has to arrive zeroed, as it does from both
// callers of kq_converter3d_3dsgetmatentry. Each lookup starts again from the first child,
// whatever their order in the file.
void readmap(const char *file, const kq_t3dswindow &chunk, kq_t3dsmap &map)
{
    const kq_t3dswindow inner = children(chunk, 0);
    const auto sub = [&](int id, kq_t3dswindow &w) {
        w = inner;
        return find(file, id, w);
    };
    kq_t3dswindow w{};
    if (sub(0x0030, w))
        map.amount = static_cast<int16_t>(read16(file, w.start + 6));
    if (sub(0xA300, w))
        readname(file, w.start + 6, w.end, map.name, 13);
    if (sub(0xA351, w))
        map.tiling = static_cast<int16_t>(read16(file, w.start + 6));
    const struct {
        int id;
        float *to;
    } floats[] = {{0xA353, &map.blur},    {0xA354, &map.uscale},  {0xA356, &map.vscale},
                  {0xA358, &map.uoffset}, {0xA35A, &map.voffset}, {0xA35C, &map.angle}};
    for (const auto &f : floats)
        if (sub(f.id, w))
            *f.to = readfloat(file, w.start + 6);
    const struct {
        int id;
        uint8_t *to;
    } tints[] = {{0xA360, map.tint1}, {0xA362, map.tint2}, {0xA364, map.rtint}, {0xA366, map.gtint}, {0xA368, map.btint}};
    for (const auto &t : tints)
        if (sub(t.id, w))
            readat(file, w.start + 6, t.to, 3);
}

} // namespace

int kq_converter3d_3dsgetmatentry(const char *file, kq_t3dsmatent *mat, int n)
{
    if (file == nullptr || mat == nullptr || ptr_t3dsglobal == nullptr)
        return -1;
    kq_t3dswindow mdata{};
    if (!locate(file, mdata))
        return -1;
    kq_t3dswindow e = children(mdata, 0);
    // The first pass searches from MDATA's first child and later ones from the end of the entry
    // just found, so n + 1 finds lead to entry n.
    for (int i = 0; i <= n; i++) {
        if (i > 0)
            e = {e.end, mdata.end};
        if (n < 0 || !find(file, 0xAFFF, e))
            return fail("MAT_ENTRY not found!");
    }
    ptr_t3dsglobal->matentry = e;
    const kq_t3dswindow inner = children(e, 0);
    kq_t3dswindow w = inner;
    if (!find(file, 0xA000, w))
        return fail("MAT_NAME not found!");
    readname(file, w.start + 6, w.end, mat->name, 17);
    auto *base = reinterpret_cast<uint8_t *>(mat);
    for (const kq_t3dsmatrow &row : kq_3ds_matrows) {
        w = inner;
        const bool found = find(file, row.id, w);
        // A missing required chunk rejects the whole entry, although the fields of earlier rows
        // have already been written; callers drop the record on -1.
        if (!found && row.name != nullptr)
            return fail(row.name);
        // Flags are written whether found or not, and are done here because the code below handles
        // only chunks that exist.
        if (row.kind == kq_e3dsmat::flag) {
            *reinterpret_cast<int16_t *>(base + row.field) = found ? 1 : 0;
            continue;
        }
        if (!found)
            continue;
        switch (row.kind) {
        case kq_e3dsmat::colour: {
            // The colour sits one level deeper. The 0x0011 variant has to be there, while 0x0012
            // is optional and leaves its field as it was.
            kq_t3dswindow c = children(w, 0);
            if (!find(file, 0x0011, c))
                return fail("COLOR_24 not found!");
            readat(file, c.start + 6, base + row.field, 3);
            c = children(w, 0);
            if (find(file, 0x0012, c))
                readat(file, c.start + 6, base + row.linear, 3);
            break;
        }
        case kq_e3dsmat::percent: {
            auto *to = reinterpret_cast<int16_t *>(base + row.field);
            *to = 0;
            // The percentage is wrapped in a child chunk of its own, unlike shading and wire size,
            // whose value follows the header directly.
            kq_t3dswindow c = children(w, 0);
            if (!find(file, 0x0030, c))
                return fail("INT_PERCENTAGE not found!");
            *to = static_cast<int16_t>(read16(file, c.start + 6));
            break;
        }
        case kq_e3dsmat::shading:
            *reinterpret_cast<int16_t *>(base + row.field) = static_cast<int16_t>(read16(file, w.start + 6));
            break;
        case kq_e3dsmat::wiresize:
            mat->wiresize = readfloat(file, w.start + 6);
            break;
        // Dealt with before the switch; listed so that the switch names each kind.
        case kq_e3dsmat::flag:
            break;
        }
    }
    for (int m = 0; m < 16; m++) {
        w = inner;
        if (find(file, kq_3ds_maps[m], w))
            readmap(file, w, mat->map[m]);
        else
            mat->map[m] = {};
    }
    w = inner;
    std::memset(mat->acubic, 0, sizeof mat->acubic);
    if (find(file, 0xA310, w))
        readat(file, w.start + 6, mat->acubic, 12);
    return 0;
}

// ---- keyframer ----

namespace {

// Sets what follows a key's header: three values, four values, one value, a name, or nothing more.
enum class kq_e3dstrack { triple, rotation, single, morph, hide };

// Keys of a track chunk, bounded by the chunk.
void readtrack(const char *file, const kq_t3dswindow &chunk, kq_e3dstrack kind, kq_t3dstrack &track)
{
    kq_t3dsbytes b(file, chunk, 0);
    // The track's own header takes 14 bytes: 2 for the flags, 8 for the two words and 4 for the
    // key count. Anything shorter leaves the track zeroed, which reads as no keys.
    if (b.size < 14)
        return;
    track.flags = static_cast<int16_t>(le16(b.data));
    track.word[0] = static_cast<int32_t>(le32(b.data + 2));
    track.word[1] = static_cast<int32_t>(le32(b.data + 6));
    const int declared = static_cast<int32_t>(le32(b.data + 10));
    int values = kind == kq_e3dstrack::triple ? 3 : kind == kq_e3dstrack::rotation ? 4 : kind == kq_e3dstrack::single ? 1 : 0;
    // At least 6 bytes a key: never more cells than the chunk could hold.
    const int room = (b.size - 14) / 6;
    const int count = declared < 0 ? 0 : declared > room ? room : declared;
    track.key = poolcells<kq_t3dskey>(count);
    int p = 14;
    int read = 0;
    // Stops when the bytes left cannot hold another frame number and spline word, so fewer keys
    // may be read than there are cells.
    for (; read < count && p + 6 <= b.size; read++) {
        kq_t3dskey &k = track.key[read];
        k.frame = static_cast<int32_t>(le32(b.data + p));
        k.spline = static_cast<int16_t>(le16(b.data + p + 4));
        p += 6;
        // The low five bits of the spline word tell which of these floats are stored, in this
        // order. With a word of 0x0005, tension and bias follow, and the key's values start 8
        // bytes later.
        float *optional[5] = {&k.tension, &k.continuity, &k.bias, &k.easeto, &k.easefrom};
        for (int bit = 0; bit < 5; bit++)
            if ((k.spline & (1 << bit)) != 0) {
                *optional[bit] = p + 4 <= b.size ? lef(b.data + p) : 0;
                p += 4;
            }
        // The position advances even past the end of the data, where values read as 0; that makes
        // the loop condition end the walk after a key that was cut off.
        for (int v = 0; v < values; v++, p += 4)
            k.value[v] = p + 4 <= b.size ? lef(b.data + p) : 0;
        if (kind == kq_e3dstrack::morph) {
            int length = 0;
            while (p + length < b.size && b.data[p + length] != 0)
                length++;
            const int kept = length < 11 ? length : 11;
            std::memcpy(k.name, b.data + p, static_cast<size_t>(kept));
            k.name[kept] = 0;
            // Skips the whole name and its terminator, even when only 11 characters were kept, or
            // the next key would start in the middle of the text.
            p += length + 1;
        }
    }
    // Set from the keys really parsed, so users of the track never reach the unused cells.
    track.nbkey = read;
}

struct kq_t3dstrackrow {
    int id;
    const char *name;
    kq_e3dstrack kind;
};

// Pairs rows[i] with tracks[i], so both lists need the same order and length. A missing track is
// warned about but is no failure: it stays zeroed with no keys, and the functions that expand it
// test for that.
void readtracks(const char *file, const kq_t3dswindow &inner, const kq_t3dstrackrow *rows, kq_t3dstrack *const *tracks,
                int n)
{
    for (int i = 0; i < n; i++) {
        kq_t3dswindow w = inner;
        if (!find(file, rows[i].id, w)) {
            warn(rows[i].name);
            continue;
        }
        readtrack(file, w, rows[i].kind, *tracks[i]);
    }
}

constexpr kq_t3dstrackrow kq_3ds_pos{0xB020, "POS_TRACK_TAG not found!", kq_e3dstrack::triple};
constexpr kq_t3dstrackrow kq_3ds_roll{0xB024, "ROLL_TRACK_TAG not found!", kq_e3dstrack::single};

// The keyframer, its header and the node common to every kind; the tag
// window found by select.
template <typename S>
int readnode(const char *file, kq_t3dsnodeheader &header, kq_t3dswindow &tag, bool object, S select)
{
    if (ptr_t3dsglobal == nullptr)
        return -1;
    const int size = filesize(file);
    kq_t3dswindow &magic = ptr_t3dsglobal->magic;
    magic = {0, size};
    if (!find(file, 0x4D4D, magic)) {
        magic = {0, size};
        if (!find(file, 0xC23D, magic))
            return fail("M3DMAGIC not found!");
    }
    kq_t3dswindow kf = children(magic, 0);
    if (!find(file, 0xB000, kf))
        return fail("KFDATA not found!");
    ptr_t3dsglobal->kfdata = kf;
    const kq_t3dswindow items = children(kf, 0);
    kq_t3dswindow h = items;
    header.animlength = 0;
    if (!find(file, 0xB00A, h) || !has(file, 0xB002, items))
        return fail("KFHDR not found!");
    char name[14];
    // The length sits behind the 2-byte field and the zero-terminated name, as in
    // kq_converter3d_3dsgetinfo; the name itself is not kept.
    header.animlength = static_cast<int16_t>(read16(file, h.start + 9 + readname(file, h.start + 8, h.end, name, 14)));
    // Each selector prints its own message before it gives false, so nothing is added here.
    if (!select(items, tag))
        return -1;
    const kq_t3dswindow inner = children(tag, 0);
    kq_t3dswindow w = inner;
    header.id = 0;
    // A node without an id keeps 0 and is still accepted; the warning is printed for object nodes
    // alone, whose ids are what the parent search compares.
    if (find(file, 0xB030, w))
        header.id = static_cast<int16_t>(read16(file, w.start + 6));
    else if (object)
        warn("Node Id not found!");
    w = inner;
    if (!find(file, 0xB010, w))
        return fail("NODE_HDR not found!");
    // Flags and parent follow the full stored name, not the 11 characters kept. For "Box01" they
    // start at w.start + 12.
    const int length = readname(file, w.start + 6, w.end, header.name, 12);
    uint8_t b[6];
    readat(file, w.start + 7 + length, b, 6);
    header.flags1 = static_cast<int16_t>(le16(b));
    header.flags2 = static_cast<int16_t>(le16(b + 2));
    // The stored 0xFFFF becomes -1 through the cast, which equals kq_3ds_noparent.
    header.parent = static_cast<int16_t>(le16(b + 4));
    return 0;
}

// The n-th tag of id among the keyframer's children.
bool nthtag(const char *file, const kq_t3dswindow &items, int id, int n, const char *message, kq_t3dswindow &tag)
{
    tag = items;
    if (n < 0 || !find(file, id, tag)) {
        warn(message);
        return false;
    }
    // Nodes are picked by their order in the file, each step starting behind the tag before it;
    // this differs from object nodes, which are matched by name.
    for (int i = 0; i < n; i++) {
        tag = {tag.end, items.end};
        if (!find(file, id, tag)) {
            warn(message);
            return false;
        }
    }
    return true;
}

} // namespace

// Finds the keyframer node whose header name equals the given one, then reads its pivot, which is
// required, its instance name, box and five tracks. The node has to arrive zeroed, since missing
// optional parts are not written.
int kq_converter3d_3dsgetobjectnodetag(const char *file, kq_t3dsobjectnode *node, const char *name)
{
    if (file == nullptr || node == nullptr || name == nullptr)
        return -1;
    kq_t3dswindow tag{};
    const auto select = [&](const kq_t3dswindow &items, kq_t3dswindow &found) {
        kq_t3dswindow t = items;
        while (find(file, 0xB002, t)) {
            kq_t3dswindow h = children(t, 0);
            // A node without a header cannot be compared, and it ends the search instead of being
            // skipped.
            if (!find(file, 0xB010, h)) {
                warn("NODE_HDR not found!");
                return false;
            }
            char n[12];
            readname(file, h.start + 6, h.end, n, 12);
            if (kq_str_cmpcase(n, name) == 0) {
                found = t;
                return true;
            }
            t = {t.end, items.end};
        }
        warn("OBJECT_NODE_TAG not found!");
        return false;
    };
    if (readnode(file, node->header, tag, true, select) != 0)
        return -1;
    ptr_t3dsglobal->objectnode = tag;
    const kq_t3dswindow inner = children(tag, 0);
    kq_t3dswindow w = inner;
    if (!find(file, 0xB013, w))
        return fail("PIVOT not found!");
    readfloats(file, w.start + 6, node->pivot, 3);
    // From here on header.name holds the instance name, or nothing, and no longer the name the
    // node was matched by. The link to the object is the index in the file's objectnode array.
    w = inner;
    if (find(file, 0xB011, w))
        readname(file, w.start + 6, w.end, node->header.name, 12);
    else
        node->header.name[0] = 0;
    w = inner;
    if (find(file, 0xB014, w))
        readfloats(file, w.start + 6, node->boundbox, 6);
    static constexpr kq_t3dstrackrow rows[] = {kq_3ds_pos,
                                               {0xB021, "ROT_TRACK_TAG not found!", kq_e3dstrack::rotation},
                                               {0xB022, "SCL_TRACK_TAG not found!", kq_e3dstrack::triple},
                                               {0xB026, "MORPH_TRACK_TAG not found!", kq_e3dstrack::morph},
                                               {0xB029, "HIDE_TRACK_TAG not found!", kq_e3dstrack::hide}};
    kq_t3dstrack *const tracks[] = {&node->position, &node->rotation, &node->scale, &node->morph, &node->hide};
    readtracks(file, inner, rows, tracks, 5);
    w = inner;
    if (find(file, 0xB015, w))
        readat(file, w.start + 6, node->morphsmooth, 4);
    return 0;
}

int kq_converter3d_3dsgetcameranodetag(const char *file, kq_t3dscameranode *node, int n)
{
    if (file == nullptr || node == nullptr)
        return -1;
    kq_t3dswindow tag{};
    const auto select = [&](const kq_t3dswindow &items, kq_t3dswindow &found) {
        return nthtag(file, items, 0xB003, n, "CAMERA_NODE_TAG not found!", found);
    };
    if (readnode(file, node->header, tag, false, select) != 0)
        return -1;
    ptr_t3dsglobal->cameranode = tag;
    static constexpr kq_t3dstrackrow rows[] = {
        kq_3ds_pos, {0xB023, "FOV_TRACK_TAG not found!", kq_e3dstrack::single}, kq_3ds_roll};
    kq_t3dstrack *const tracks[] = {&node->position, &node->fov, &node->roll};
    readtracks(file, children(tag, 0), rows, tracks, 3);
    return 0;
}

namespace {

// Shared by camera targets and light targets, which differ in the tag id, the message and the
// shared window that records the tag; the pointer to member chooses that window.
int targetnode(const char *file, kq_t3dstargetnode *node, int n, int id, const char *message,
               kq_t3dswindow kq_t3dsglobal::*window)
{
    if (file == nullptr || node == nullptr)
        return -1;
    kq_t3dswindow tag{};
    const auto select = [&](const kq_t3dswindow &items, kq_t3dswindow &found) {
        return nthtag(file, items, id, n, message, found);
    };
    if (readnode(file, node->header, tag, false, select) != 0)
        return -1;
    ptr_t3dsglobal->*window = tag;
    kq_t3dstrack *const tracks[] = {&node->position};
    // The single position row is passed as a table of one.
    readtracks(file, children(tag, 0), &kq_3ds_pos, tracks, 1);
    return 0;
}

} // namespace

int kq_converter3d_3dsgettargetnodetag(const char *file, kq_t3dstargetnode *node, int n)
{
    return targetnode(file, node, n, 0xB004, "TARGET_NODE_TAG not found!", &kq_t3dsglobal::targetnode);
}

int kq_converter3d_3dsgetltargetnodetag(const char *file, kq_t3dstargetnode *node, int n)
{
    return targetnode(file, node, n, 0xB006, "L_TARGET_NODE_TAG not found!", &kq_t3dsglobal::ltargetnode);
}

int kq_converter3d_3dsgetspotlightnodetag(const char *file, kq_t3dsspotlightnode *node, int n)
{
    if (file == nullptr || node == nullptr)
        return -1;
    kq_t3dswindow tag{};
    const auto select = [&](const kq_t3dswindow &items, kq_t3dswindow &found) {
        return nthtag(file, items, 0xB007, n, "SPOTLIGHT_NODE_TAG not found!", found);
    };
    if (readnode(file, node->header, tag, false, select) != 0)
        return -1;
    ptr_t3dsglobal->spotlightnode = tag;
    static constexpr kq_t3dstrackrow rows[] = {kq_3ds_pos,
                                               {0xB025, "COL_TRACK_TAG not found!", kq_e3dstrack::triple},
                                               {0xB027, "HOT_TRACK_TAG not found!", kq_e3dstrack::single},
                                               {0xB028, "FALL_TRACK_TAG not found!", kq_e3dstrack::single},
                                               kq_3ds_roll};
    kq_t3dstrack *const tracks[] = {&node->position, &node->color, &node->hotspot, &node->falloff, &node->roll};
    readtracks(file, children(tag, 0), rows, tracks, 5);
    return 0;
}

// ---- the whole file ----

kq_t3dsfile *kq_converter3d_3dsload(const char *file)
{
    if (file == nullptr || ptr_t3dsglobal == nullptr)
        return nullptr;
    // Everything hangs in the current pool, so the early return below leaves nothing to free by
    // hand.
    auto *f = poolcells<kq_t3dsfile>(1);
    f->info = poolcells<kq_t3dsinfo>(1);
    if (kq_converter3d_3dsgetinfo(file, f->info) != 0)
        return nullptr;
    const kq_t3dsinfo &info = *f->info;
    f->nbobj = info.nbobj;
    f->obj = poolcells<kq_t3dsobj *>(f->nbobj);
    for (int i = 0; i < f->nbobj; i++) {
        f->obj[i] = poolcells<kq_t3dsobj>(1);
        // A failed item becomes a null entry and the list keeps its length, so the indexes still
        // agree with the order in the file.
        if (kq_converter3d_3dsgetnamedobject(file, f->obj[i], i) != 0)
            f->obj[i] = nullptr;
    }
    f->nblight = info.nblight;
    f->light = poolcells<kq_t3dslight *>(f->nblight);
    for (int i = 0; i < f->nblight; i++) {
        f->light[i] = poolcells<kq_t3dslight>(1);
        if (kq_converter3d_3dsgetnlight(file, f->light[i], i) != 0)
            f->light[i] = nullptr;
    }
    f->nbcamera = info.nbcamera;
    f->camera = poolcells<kq_t3dscamera *>(f->nbcamera);
    for (int i = 0; i < f->nbcamera; i++) {
        f->camera[i] = poolcells<kq_t3dscamera>(1);
        if (kq_converter3d_3dsgetncamera(file, f->camera[i], i) != 0)
            f->camera[i] = nullptr;
    }
    f->nbmatent = info.nbmatent;
    f->matent = poolcells<kq_t3dsmatent *>(f->nbmatent);
    for (int i = 0; i < f->nbmatent; i++) {
        f->matent[i] = poolcells<kq_t3dsmatent>(1);
        if (kq_converter3d_3dsgetmatentry(file, f->matent[i], i) != 0) {
            f->matent[i] = nullptr;
            // Materials are cut at the first failure instead of getting a null entry. The entries
            // below nbmatent are therefore all present, which kq_converter3d_record3ds needs, as
            // it uses them without a null test.
            f->nbmatent = f->info->nbmatent = i;
            break;
        }
    }
    // One cell per object, so that index i means the same in both arrays; an object that failed to
    // load has no name to look up and leaves its cell null.
    f->nbobjectnode = f->nbobj;
    f->objectnode = poolcells<kq_t3dsobjectnode *>(f->nbobj);
    for (int i = 0; i < f->nbobj; i++) {
        if (f->obj[i] == nullptr)
            continue;
        f->objectnode[i] = poolcells<kq_t3dsobjectnode>(1);
        if (kq_converter3d_3dsgetobjectnodetag(file, f->objectnode[i], f->obj[i]->name) != 0)
            f->objectnode[i] = nullptr;
    }
    // As many camera and target nodes are asked for as there are cameras; those the keyframer
    // lacks print their warning and stay null.
    f->nbcameranode = f->nbtargetnode = f->nbcamera;
    f->cameranode = poolcells<kq_t3dscameranode *>(f->nbcamera);
    f->targetnode = poolcells<kq_t3dstargetnode *>(f->nbcamera);
    for (int i = 0; i < f->nbcamera; i++) {
        f->cameranode[i] = poolcells<kq_t3dscameranode>(1);
        if (kq_converter3d_3dsgetcameranodetag(file, f->cameranode[i], i) != 0)
            f->cameranode[i] = nullptr;
        f->targetnode[i] = poolcells<kq_t3dstargetnode>(1);
        if (kq_converter3d_3dsgettargetnodetag(file, f->targetnode[i], i) != 0)
            f->targetnode[i] = nullptr;
    }
    f->nbspotlightnode = f->nbltargetnode = f->nblight;
    f->spotlightnode = poolcells<kq_t3dsspotlightnode *>(f->nblight);
    f->ltargetnode = poolcells<kq_t3dstargetnode *>(f->nblight);
    for (int i = 0; i < f->nblight; i++) {
        f->spotlightnode[i] = poolcells<kq_t3dsspotlightnode>(1);
        if (kq_converter3d_3dsgetspotlightnodetag(file, f->spotlightnode[i], i) != 0)
            f->spotlightnode[i] = nullptr;
        f->ltargetnode[i] = poolcells<kq_t3dstargetnode>(1);
        if (kq_converter3d_3dsgetltargetnodetag(file, f->ltargetnode[i], i) != 0)
            f->ltargetnode[i] = nullptr;
    }
    return f;
}

// ---- hierarchy and per-frame values ----

namespace {

constexpr int16_t kq_3ds_noparent = -1; // 0xFFFF

// The one gate to an object's node: a null file, an index out of range, a missing table and a node
// that failed to load all give null.
kq_t3dsobjectnode *nodeof(kq_t3dsfile *f, int i)
{
    return f != nullptr && i >= 0 && i < f->nbobjectnode && f->objectnode != nullptr ? f->objectnode[i] : nullptr;
}

// The index of the tag (other than i) whose node id is p; -1 at the end of
// the list, -2 at a null tag.
int parentindex(kq_t3dsfile *f, int i, int16_t p)
{
    for (int k = 0; k < f->nbobjectnode; k++) {
        // The object asked about is left out, so one that names its own id as parent does not find
        // itself.
        if (k == i)
            continue;
        // Different from -1 so that kq_converter3d_3dsgetnbparent can keep the depth reached so
        // far, where a plain miss makes it give 0.
        if (f->objectnode[k] == nullptr)
            return -2;
        if (f->objectnode[k]->header.id == p)
            return k;
    }
    return -1;
}

int animlength(kq_t3dsfile *f)
{
    return f != nullptr && f->info != nullptr ? f->info->animlength : 0;
}

} // namespace

// Counts ancestors by following parent ids until one has no parent. If object 3 names the id of
// node 2 and node 2 that of node 0, a root, the walk finds 2, then 0, and gives 2.
// kq_converter3d_3dsmakequatern sizes its levels by the result.
int kq_converter3d_3dsgetnbparent(kq_t3dsfile *file3ds, int i)
{
    kq_t3dsobjectnode *node = nodeof(file3ds, i);
    if (node == nullptr || node->header.parent == kq_3ds_noparent)
        return 0;
    int16_t p = node->header.parent;
    // A chain that loops ends after as many steps as there are tags.
    for (int depth = 0; depth < file3ds->nbobjectnode; depth++) {
        const int k = parentindex(file3ds, i, p);
        if (k < 0) {
            parentnotfound();
            return k == -1 ? 0 : depth;
        }
        p = file3ds->objectnode[k]->header.parent;
        if (p == kq_3ds_noparent)
            return depth + 1;
    }
    parentnotfound();
    return 0;
}

// Gives the index of the n-th ancestor: 1 is the direct parent, 0 the object itself. In a chain 3,
// 2, 0 asked from object 3, n = 1 gives 2 and n = 2 gives 0. A root answers with itself for any n;
// a chain that is shorter, broken or looping gives -1.
int kq_converter3d_3dsgetnumobjectparent(kq_t3dsfile *file3ds, int i, int n)
{
    kq_t3dsobjectnode *node = nodeof(file3ds, i);
    if (node == nullptr)
        return 0;
    if (node->header.parent == kq_3ds_noparent || n == 0)
        return i;
    int16_t p = node->header.parent;
    for (int depth = 0; depth < file3ds->nbobjectnode; depth++) {
        const int k = parentindex(file3ds, i, p);
        if (k < 0) {
            parentnotfound();
            return -1;
        }
        if (depth + 1 == n)
            return k;
        p = file3ds->objectnode[k]->header.parent;
        if (p == kq_3ds_noparent)
            return -1;
    }
    parentnotfound();
    return -1;
}

// Expands the position keys to one point per frame by straight interpolation between neighbouring
// keys. Frames before the first key hold its value, and a node without keys gives zeros, not null.
// The array comes from kq_mem and not from the pool, so the caller frees it.
float *kq_converter3d_3dsgetpositionnodetagallframe(kq_t3dsfile *file3ds, int i)
{
    kq_t3dsobjectnode *node = nodeof(file3ds, i);
    const int frames = animlength(file3ds);
    if (node == nullptr || frames <= 0)
        return nullptr;
    auto *out = static_cast<float *>(kq_mem_clearalloc(frames * 3 * static_cast<int>(sizeof(float))));
    const kq_t3dstrack &t = node->position;
    // Turns the file's axes into the engine's, (x, y, z) into (x, -z, y): (1, 2, 3) becomes (1,
    // -3, 2).
    const auto engine = [](const kq_t3dskey &k, float *to) {
        to[0] = k.value[0];
        to[1] = -k.value[2];
        to[2] = k.value[1];
    };
    if (t.nbkey <= 0)
        return out;
    if (t.nbkey == 1) {
        for (int f = 0; f < frames; f++)
            engine(t.key[0], out + 3 * f);
        return out;
    }
    for (int f = 0; f < frames && f < t.key[0].frame; f++)
        engine(t.key[0], out + 3 * f);
    int last = -1;
    for (int k = 1; k < t.nbkey; k++) {
        const kq_t3dskey &a = t.key[k - 1], &b = t.key[k];
        // Taken in 64 bits, as two frame numbers from a damaged file can lie further apart than an
        // int holds. Keys on the same frame or running backward span no frames and are skipped,
        // which also keeps the division below from dividing by 0.
        const int64_t s = static_cast<int64_t>(b.frame) - a.frame;
        if (s <= 0)
            continue;
        float pa[3], pb[3];
        engine(a, pa);
        engine(b, pb);
        for (int64_t c = 0; c < s; c++) {
            const int64_t f = a.frame + c;
            if (f < 0 || f >= frames)
                continue;
            // Weights each key by the distance to the other: with x = 0 at frame 0 and x = 5 at
            // frame 10, frame 4 gets (4 * 5 + 6 * 0) / 10 = 2.
            for (int d = 0; d < 3; d++)
                out[3 * f + d] = (static_cast<float>(c) * pb[d] + static_cast<float>(s - c) * pa[d]) / static_cast<float>(s);
            last = static_cast<int>(f) > last ? static_cast<int>(f) : last;
        }
    }
    if (last < 0) {
        std::memset(out, 0, sizeof(float) * 3 * static_cast<size_t>(frames));
        return out;
    }
    // Frames behind the last interpolated one repeat it.
    for (int f = last + 1; f < frames; f++)
        std::memcpy(out + 3 * f, out + 3 * last, sizeof(float) * 3);
    return out;
}

namespace {

// Turns an axis and an angle in radians into a quaternion. The angle is passed apart from the key
// so that kq_converter3d_3dsgetquatallframe can ask for a part of the key's turn; the axis is
// swapped into engine order like the positions.
kq_tquatern keyrotation(const kq_t3dskey &k, float angle)
{
    float x = k.value[1], y = -k.value[3], z = k.value[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis cannot be normalised; it stays zero, and just the w part carries a value.
    if (length != 0) {
        x /= length;
        y /= length;
        z /= length;
    }
    // The sine table counts 8192 steps to a full turn, so half the angle is scaled by 4096 / pi.
    // An angle of 3.14159 gives 2048, a quarter turn; the mask wraps larger and negative angles
    // into 0 to 8191.
    const int h = kq_converter3d_toint(angle * 0.5f * 4096 / 3.14159f) & 0x1fff;
    const float s = kq_math_getfsin(h);
    kq_tquatern q{};
    q.x = x * s;
    q.y = y * s;
    q.z = z * s;
    q.w = kq_math_getfcos(h);
    return q;
}

} // namespace

// Each key's rotation is taken as relative to the key before it, so the function keeps the product
// of the finished keys and multiplies a part of the current key's turn onto it for each frame.
kq_tquatern *kq_converter3d_3dsgetquatallframe(kq_t3dsfile *file3ds, int i)
{
    kq_t3dsobjectnode *node = nodeof(file3ds, i);
    const int frames = animlength(file3ds);
    if (node == nullptr || frames <= 0)
        return nullptr;
    auto *out = static_cast<kq_tquatern *>(kq_mem_clearalloc(frames * static_cast<int>(sizeof(kq_tquatern))));
    const kq_t3dstrack &t = node->rotation;
    if (t.nbkey <= 0)
        return out;
    if (t.nbkey == 1) {
        const kq_tquatern q = keyrotation(t.key[0], t.key[0].value[0]);
        for (int f = 0; f < frames; f++)
            out[f] = q;
        return out;
    }
    kq_tquatern a = keyrotation(t.key[0], t.key[0].value[0]);
    int j = 0;
    for (int k = 1; k < t.nbkey; k++) {
        const kq_t3dskey &key = t.key[k];
        const int64_t s = static_cast<int64_t>(key.frame) - t.key[k - 1].frame;
        for (int64_t c = 0; s > 0 && c < s && j < frames; c++, j++) {
            // Same axis, with the angle scaled by the share of the span passed: for a turn of 1.0
            // over 10 frames, frame 4 adds 0.4.
            const kq_tquatern step =
                keyrotation(key, key.value[0] * static_cast<float>(c) / static_cast<float>(s));
            kq_math_quaternmul(&a, &step, &out[j]);
        }
        // The full turn goes into the running product even when the span was empty, since later
        // keys build on it.
        const kq_tquatern whole = keyrotation(key, key.value[0]);
        kq_tquatern next{};
        kq_math_quaternmul(&a, &whole, &next);
        a = next;
    }
    // Holds the last rotation to the end. With j at 0 there is no earlier cell to repeat, and the
    // cells stay zero.
    for (int f = j; j > 0 && f < frames; f++)
        out[f] = out[j - 1];
    return out;
}

// Gives one key per frame with the rotation and position of the object after applying those of all
// its resolved ancestors. Without rotation keys or frames it leaves count and cells untouched, so
// the caller has to set both beforehand, as kq_converter3d_record3ds does with 0 and null.
void kq_converter3d_3dsmakequatern(kq_t3dsfile *file3ds, int i, int *count, kq_tquatern **cells)
{
    kq_t3dsobjectnode *node = nodeof(file3ds, i);
    if (count == nullptr || cells == nullptr || node == nullptr || node->rotation.nbkey <= 0)
        return;
    const int frames = animlength(file3ds);
    if (frames <= 0)
        return;
    const int depth = kq_converter3d_3dsgetnbparent(file3ds, i);
    struct Level {
        float *position;
        kq_tquatern *rotation;
    };
    // Level 0 is the object and level l its l-th ancestor, hence depth + 1 entries. They are
    // cleared so that an ancestor that cannot be resolved keeps null pointers, which the frame
    // loop skips.
    auto *levels = static_cast<Level *>(kq_mem_clearalloc((depth + 1) * static_cast<int>(sizeof(Level))));
    for (int l = 0; l <= depth; l++) {
        const int k = l == 0 ? i : kq_converter3d_3dsgetnumobjectparent(file3ds, i, l);
        if (k < 0)
            continue;
        levels[l].position = kq_converter3d_3dsgetpositionnodetagallframe(file3ds, k);
        levels[l].rotation = kq_converter3d_3dsgetquatallframe(file3ds, k);
    }
    void *block = nullptr;
    kq_array_createdebug(count, &block, static_cast<int>(sizeof(kq_tquatern)), frames, __FILE__, __LINE__);
    *cells = static_cast<kq_tquatern *>(block);
    for (int f = 0; f < frames && *cells != nullptr; f++) {
        float p[3] = {levels[0].position[3 * f], levels[0].position[3 * f + 1], levels[0].position[3 * f + 2]};
        kq_tquatern q = levels[0].rotation[f];
        // Goes from the nearest parent outward. Each step turns the point by the ancestor's
        // rotation and then adds its position; another order would give another place, as turning
        // and moving do not commute.
        for (int l = 1; l <= depth; l++) {
            if (levels[l].position == nullptr || levels[l].rotation == nullptr)
                continue;
            kq_tmatrix m{};
            kq_math_quaterntomatrix(&levels[l].rotation[f], &m);
            const float *c = m.cell;
            const float x = c[0] * p[0] + c[1] * p[1] + c[2] * p[2];
            const float y = c[3] * p[0] + c[4] * p[1] + c[5] * p[2];
            const float z = c[6] * p[0] + c[7] * p[1] + c[8] * p[2];
            p[0] = x + levels[l].position[3 * f];
            p[1] = y + levels[l].position[3 * f + 1];
            p[2] = z + levels[l].position[3 * f + 2];
            kq_tquatern r{};
            kq_math_quaternmul(&q, &levels[l].rotation[f], &r);
            q = r;
        }
        kq_tquatern &cell = (*cells)[f];
        cell = q;
        cell.posx = p[0];
        cell.posy = p[1];
        cell.posz = p[2];
    }
    for (int l = 0; l <= depth; l++) {
        // The per-frame arrays were allocated outside the pool, so deleting the pool would not
        // release them.
        kq_mem_dealloc(levels[l].position);
        kq_mem_dealloc(levels[l].rotation);
    }
    kq_mem_dealloc(levels);
}

namespace {

// Samples a track's values v (0 .. values - 1) over the frames into out
// with stride.
void spline(const kq_t3dstrack &t, int v, int frames, float *out, int stride)
{
    // Must be above 0; the callers test nbkey first.
    const int n = t.nbkey;
    auto *times = static_cast<int *>(kq_mem_alloc(static_cast<unsigned>(n) * sizeof(int)));
    auto *values = static_cast<float *>(kq_mem_alloc(static_cast<unsigned>(n) * sizeof(float)));
    auto *samples = static_cast<float *>(kq_mem_clearalloc(frames * static_cast<int>(sizeof(float))));
    for (int k = 0; k < n; k++) {
        // Caps key times at the last sampled frame: with 100 frames, a key at frame 100 is placed
        // at 99.
        times[k] = t.key[k].frame < frames - 1 ? t.key[k].frame : frames - 1;
        values[k] = t.key[k].value[v];
    }
    kq_math_getspline(n, times, values, frames, samples);
    // The stride interleaves the values, so three or four calls with out + v fill one array of x,
    // y, z and, for cameras, roll.
    for (int f = 0; f < frames; f++)
        out[f * stride] = samples[f];
    kq_mem_dealloc(times);
    kq_mem_dealloc(values);
    kq_mem_dealloc(samples);
}

} // namespace

// Frame f takes the four cells from 4 * f on. Position keys are required; without roll keys the
// fourth cell stays 0. The values keep the file's axes, and kq_converter3d_3dsimportcamera swaps
// them.
float *kq_converter3d_3dsgetcameranodetagallframe(kq_t3dsfile *file3ds, int n)
{
    const int frames = animlength(file3ds);
    if (file3ds == nullptr || n < 0 || n >= file3ds->nbcameranode || file3ds->cameranode[n] == nullptr ||
        file3ds->cameranode[n]->position.nbkey <= 0 || frames <= 0)
        return nullptr;
    const kq_t3dscameranode &node = *file3ds->cameranode[n];
    auto *out = static_cast<float *>(kq_mem_clearalloc(frames * 4 * static_cast<int>(sizeof(float))));
    for (int v = 0; v < 3; v++)
        spline(node.position, v, frames, out + v, 4);
    if (node.roll.nbkey > 0)
        spline(node.roll, 0, frames, out + 3, 4);
    return out;
}

float *kq_converter3d_3dsgettargetnodetagallframe(kq_t3dsfile *file3ds, int n)
{
    const int frames = animlength(file3ds);
    if (file3ds == nullptr || n < 0 || n >= file3ds->nbtargetnode || file3ds->targetnode[n] == nullptr ||
        file3ds->targetnode[n]->position.nbkey <= 0 || frames <= 0)
        return nullptr;
    auto *out = static_cast<float *>(kq_mem_clearalloc(frames * 3 * static_cast<int>(sizeof(float))));
    for (int v = 0; v < 3; v++)
        spline(file3ds->targetnode[n]->position, v, frames, out + v, 3);
    return out;
}

// Takes the first camera only and needs both its position and its target track; if either is
// missing no camera frame is inserted.
void kq_converter3d_3dsimportcamera(kq_t3dsfile *file3ds, kq_timporter3d *record)
{
    if (file3ds == nullptr || record == nullptr || file3ds->nbcameranode <= 0)
        return;
    float *camera = kq_converter3d_3dsgetcameranodetagallframe(file3ds, 0);
    float *target = kq_converter3d_3dsgettargetnodetagallframe(file3ds, 0);
    for (int f = 0; camera != nullptr && target != nullptr && f < animlength(file3ds); f++) {
        const float *c = camera + 4 * f, *t = target + 3 * f;
        // Swaps eye and target to engine axes here, as the expanded tracks still have the file's.
        // The roll goes from degrees to the engine's 4096 steps per half turn: 90 becomes 2048.
        kq_importer3d_sceneinsertcameratarget(record, c[0], -c[2], c[1], t[0], -t[2], t[1],
                                              kq_converter3d_toint(4096 * c[3] / 180));
    }
    kq_mem_dealloc(camera);
    kq_mem_dealloc(target);
}

// ---- the import ----

namespace {

enum class kq_e3dscenter { no, xyz, y, pivot };

// Reads the engine's setting afresh on each call, for the whole import and again for each object,
// so it has to stay the same while an import runs. A missing or unknown value means no centring.
kq_e3dscenter centermode()
{
    const char *c = kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_center");
    if (c == nullptr)
        return kq_e3dscenter::no;
    if (kq_str_cmpcase(c, "pivot") == 0)
        return kq_e3dscenter::pivot;
    if (kq_str_cmpcase(c, "xyz") == 0)
        return kq_e3dscenter::xyz;
    if (kq_str_cmpcase(c, "y") == 0)
        return kq_e3dscenter::y;
    return kq_e3dscenter::no;
}

} // namespace

// Adds one object, its points and its faces to the record and gives 1, or 0 for an object that
// failed to load. Whatever the centring mode takes off the points is given to objinsert as the
// object's position.
int kq_converter3d_3dsconvertobj3d(kq_t3dsfile *file3ds, kq_timporter3d *record, int i)
{
    if (file3ds == nullptr || record == nullptr || file3ds->info == nullptr || i < 0 || i >= file3ds->nbobj ||
        file3ds->obj[i] == nullptr)
        return 0;
    const kq_t3dsobj &o = *file3ds->obj[i];
    const auto usable = [&](const kq_t3dsface &f) { return f.a < o.nbvertex && f.b < o.nbvertex && f.c < o.nbvertex; };
    // The box starts inside out, so the first corner seen replaces both ends. Only points used by
    // a valid face count, so loose points do not shift the centre.
    float lo[3] = {2147483648.0f, 2147483648.0f, 2147483648.0f};
    float hi[3] = {-2147483648.0f, -2147483648.0f, -2147483648.0f};
    for (int f = 0; f < o.nbface; f++) {
        if (!usable(o.face[f]))
            continue;
        for (int v : {o.face[f].a, o.face[f].b, o.face[f].c})
            for (int d = 0; d < 3; d++) {
                lo[d] = o.vertex[3 * v + d] < lo[d] ? o.vertex[3 * v + d] : lo[d];
                hi[d] = o.vertex[3 * v + d] > hi[d] ? o.vertex[3 * v + d] : hi[d];
            }
    }
    const kq_e3dscenter mode = centermode();
    const kq_t3dsobjectnode *node = nodeof(file3ds, i);
    const float pivot[3] = {node != nullptr ? node->pivot[0] : 0, node != nullptr ? node->pivot[1] : 0,
                            node != nullptr ? node->pivot[2] : 0};
    float centre[3] = {0, 0, 0};
    if (mode == kq_e3dscenter::xyz || mode == kq_e3dscenter::y)
        for (int d = 0; d < 3; d++)
            centre[d] = (lo[d] + hi[d]) / 2;
    // In this mode the third file axis, the engine's vertical, uses the lowest value instead of
    // the middle: for heights 2 to 10 the origin is at 2, where "xyz" would put it at 6.
    if (mode == kq_e3dscenter::y)
        centre[2] = lo[2];
    if (mode == kq_e3dscenter::pivot)
        for (int d = 0; d < 3; d++)
            centre[d] = o.matrix[9 + d] + pivot[d];
    kq_importer3d_objinsert(record, o.name, centre[0], -centre[2], centre[1]);
    const float *m = o.matrix;
    for (int v = 0; v < o.nbvertex; v++) {
        const float *p = o.vertex + 3 * v;
        if (mode != kq_e3dscenter::pivot) {
            kq_importer3d_vertexinsert(record, p[0] - centre[0], -(p[2] - centre[2]), p[1] - centre[1]);
            continue;
        }
        // Pivot mode takes the point out of world space: the matrix origin is subtracted, the rest
        // is multiplied by each axis row, and the pivot is taken off last. The rows are used in
        // the order 0, 2, 1 with the second result negated, which is the same axis swap as
        // elsewhere.
        const float d[3] = {p[0] - m[9], p[1] - m[10], p[2] - m[11]};
        kq_importer3d_vertexinsert(record, m[0] * d[0] + m[1] * d[1] + m[2] * d[2] - pivot[0],
                                   -(m[6] * d[0] + m[7] * d[1] + m[8] * d[2] - pivot[2]),
                                   m[3] * d[0] + m[4] * d[1] + m[5] * d[2] - pivot[1]);
    }
    for (int f = 0; f < o.nbface; f++) {
        const kq_t3dsface &face = o.face[f];
        // A corner past the points would also read past the mapping.
        if (!usable(face))
            continue;
        const int mat = face.material;
        // A face in no group has index -1, and an index may lie beyond the cut material table;
        // both give an empty material name.
        const char *name = mat >= 0 && mat < file3ds->nbmatent && file3ds->matent[mat] != nullptr
                               ? file3ds->matent[mat]->name
                               : "";
        kq_importer3d_faceinsertindexed(record, face.a, face.b, face.c, name);
        float uv[6];
        int k = 0;
        for (int v : {face.a, face.b, face.c}) {
            uv[k++] = o.texture[2 * v] * 255;
            // Mapping goes from 0..1 to 0..255 with v turned upside down: u = 0.25 and v = 0.75
            // both give 63.75.
            uv[k++] = (1 - o.texture[2 * v + 1]) * 255;
        }
        // Has to follow its face directly, as the call does not say which face it belongs to.
        kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255, "", "");
    }
    return 1;
}

// Runs the whole import: the file is put in memory, a pool and the shared windows are set up, the
// file is loaded, and its ambient light, materials, objects and lights go into the record. A
// failed load still passes through the cleanup at the end and gives null.
kq_timporter3d *kq_converter3d_record3ds(const char *path)
{
    if (path == nullptr || ptr_t3dsglobal != nullptr)
        return nullptr;
    // True only when this call installed the memory file, so one that was there before is left in
    // place at the end.
    const bool installed = kq_filememory_isinstalled(path) == 0 && kq_filememory_install(path) == 1;
    void *buffer = nullptr;
    int size = 0;
    kq_filememory_getbuffer(path, &buffer, &size);
    // The view is used only if the buffer is as long as the file; otherwise the lookups open the
    // file itself, slower but with the same results.
    if (buffer != nullptr && size == kq_file_getsize(path))
        kq_3ds_view = {path, static_cast<const uint8_t *>(buffer), size};
    // The pool has to exist before the first poolcells() call, as the windows and all loaded
    // records are allocated from it.
    kq_memsecure_insertpool();
    ptr_t3dsglobal = poolcells<kq_t3dsglobal>(1);
    kq_t3dsfile *f = kq_converter3d_3dsload(path);
    kq_timporter3d *record = nullptr;
    if (f != nullptr) {
        record = kq_converter3d_getrecord(path, nullptr);
        const float *a = f->info->ambient;
        kq_importer3d_scenesetambientlight(record, kq_converter3d_toint(a[0] * 255), kq_converter3d_toint(a[1] * 255), kq_converter3d_toint(a[2] * 255));
        // Camera frames and object keys are taken over in pivot mode alone, where the points are
        // stored relative to the pivot.
        const bool pivot = centermode() == kq_e3dscenter::pivot;
        if (pivot)
            kq_converter3d_3dsimportcamera(f, record);
        for (int m = 0; m < f->nbmatent; m++) {
            // No null test is needed: kq_converter3d_3dsload ends the table at the first entry
            // that failed.
            const kq_t3dsmatent &e = *f->matent[m];
            kq_importer3d_materialinsert(record, e.name);
            kq_importer3d_materialinsertchannel(record, nullptr, e.map[0].name, e.name, e.transparency, e.diffuse[0],
                                                e.diffuse[1], e.diffuse[2]);
        }
        for (int i = 0; i < f->info->nbobj; i++) {
            if (kq_converter3d_3dsconvertobj3d(f, record, i) != 1 || !pivot)
                continue;
            int count = 0;
            kq_tquatern *keys = nullptr;
            kq_converter3d_3dsmakequatern(f, i, &count, &keys);
            for (int k = 0; k < count; k++)
                kq_importer3d_objinsertanimquatern(record, keys[k].posx, keys[k].posy, keys[k].posz, keys[k].x,
                                                   keys[k].y, keys[k].z, keys[k].w);
            // The array function takes a void pointer by address, so the typed pointer goes
            // through a local.
            void *block = keys;
            kq_array_freedebug(&count, &block, __FILE__, __LINE__);
        }
        for (int l = 0; l < f->nblight; l++) {
            const kq_t3dslight *light = f->light[l];
            if (light != nullptr)
                kq_importer3d_lightinsert(record, light->name, light->x, -light->z, light->y, light->outerrange,
                                          kq_converter3d_toint(light->r), kq_converter3d_toint(light->g), kq_converter3d_toint(light->b));
        }
    }
    // Everything reached through f is gone after this, so it has to come after the last use of the
    // loaded file. The shared windows lie in the same pool, which is why their pointer is cleared
    // next.
    kq_memsecure_deletepool();
    ptr_t3dsglobal = nullptr;
    // Reset before the memory file is uninstalled, since the view points into its buffer.
    kq_3ds_view = {};
    if (installed)
        kq_filememory_uninstall(path);
    return record;
}

kq_tscn3d *kq_converter3d_import3ds(const char *path)
{
    kq_timporter3d *record = kq_converter3d_record3ds(path);
    if (record == nullptr)
        return nullptr;
    kq_tscn3d *scene = kq_importer3d_convert(record);
    // The scene is built by now and the record belongs to this function, so it is freed whatever
    // the conversion returned.
    kq_importer3d_free(record);
    return scene;
}
