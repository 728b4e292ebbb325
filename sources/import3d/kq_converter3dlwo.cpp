// LightWave objects: the writer of a scene as one LWO2 layer of triangles
// with their mapping, the reader of the LWOB, LWO2 and LXOB forms.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_consolprint.h"
#include "kq_converter3d.h"
#include "kq_converter3dbytes.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_importer3d.h"
#include "kq_memsecure.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"

namespace {

// Turns a scene into big-endian tagged chunks and turns such files back into an importer record or
// a scene. For export, the points of the objects share one numbering, faces become triangle fans,
// and chunk sizes are worked out before the content, except the FORM size, which is patched last.
// For import, readfile collects the chunks kind by kind into the tables of one kq_tlwofile, then
// fillrecord joins surfaces, clips, tags and mapping into the record. The reading order matters:
// points create the layers, polygons complete them, and tags and mapping are then shifted by the
// layer bases. The tables are read inside a memory pool that kq_converter3d_recordlwo opens and
// closes.
constexpr uint32_t kq_converter3d_lwovxlong = 0xFF00;

// ---- writing ----

struct kq_tlwowriter : kq_tconverter3dbytes {
    // Characters, NUL, and one more NUL to an even count.
    void string(const char *s)
    {
        text(s);
        // An even length plus its NUL is odd, so one more byte is due: "txuv" takes 4 + 1 + 1 = 6
        // bytes, while "Default" takes 7 + 1 = 8 and needs no padding.
        if (std::strlen(s) % 2 == 0)
            put("", 1);
    }
    // Small indices take 2 bytes, larger ones 4 bytes led by 0xFF. The limit of 0xFF00 keeps the
    // first byte of the short form at 0xFE or below, so a reader can tell the forms apart from
    // that byte alone. For example, 0xFEFF is written as FE FF and 0xFF00 as FF 00 FF 00.
    void vx(uint32_t v)
    {
        if (v < kq_converter3d_lwovxlong)
            be16(static_cast<int>(v));
        else
            be32(0xFF000000u | v);
    }
    // The size counts the content only, not these 8 header bytes, and must be known before the
    // content is written.
    void chunk(const char *tag, uint32_t size)
    {
        put(tag, 4);
        be32(size);
    }
    // Chunks nested in CLIP and SURF carry a 16-bit size, so their header is 6 bytes instead of 8.
    void subchunk(const char *tag, int size)
    {
        put(tag, 4);
        be16(size);
    }
};

// Must follow the same limit as kq_tlwowriter::vx, since the POLS and VMAD sizes are summed from
// it before the indices are written.
int vxsize(uint32_t v)
{
    return v < kq_converter3d_lwovxlong ? 2 : 4;
}

// Byte count of what kq_tlwowriter::string writes, padding included; an empty string counts 2. The
// two must change together or the chunk sizes go wrong.
int stringsize(const char *s)
{
    const int n = static_cast<int>(std::strlen(s)) + 1;
    return n + (n & 1);
}

// The fan triangles of every face, objects and faces in order: the global
// point index and the face's corner of each vertex.
struct kq_tlwotriangle {
    // Object, face and corner lead back to the source mapping, while point holds the index in the
    // numbering of the whole file.
    kq_tobj3d *object;
    int face;
    int corner[3];
    uint32_t point[3];
};

std::vector<kq_tlwotriangle> triangles(kq_tscn3d *scene)
{
    std::vector<kq_tlwotriangle> out;
    uint32_t base = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
            const int n = kq_obj3d_getnbpointface(o, f);
            // A face of n points gives n - 2 triangles around corner 0: a quad gives 0 1 2 and 0 2
            // 3. Faces with fewer than three points give none.
            for (int k = 0; k + 2 < n; k++) {
                kq_tlwotriangle t{o, f, {0, k + 1, k + 2}, {}};
                for (int c = 0; c < 3; c++)
                    t.point[c] = base + static_cast<uint32_t>(kq_obj3d_getpointfaceindex(o, f, t.corner[c]));
                out.push_back(t);
            }
        }
        // Advances for objects without faces too, because the export writes their points to PNTS
        // as well. With objects of 8 and 4 points, point 1 of the second is global point 9.
        base += static_cast<uint32_t>(kq_obj3d_getnbpoint(o));
    }
    return out;
}

// ---- reading ----

struct kq_tlwosurface {
    char name[kq_str_size], source[kq_str_size];
    float red, green, blue;
    // Wider than the 32-bit numbers in the file, so -1 cannot collide with a real one. It is
    // matched against kq_tlwoclip::number, not used as a table position.
    int64_t clip; // -1: no image
};

struct kq_tlwoclip {
    int64_t number; // the whole index of the file
    char picture[kq_str_size];
};

struct kq_tlwopoint {
    float x, y, z;
};

struct kq_tlwotag {
    char text[kq_str_size];
};

struct kq_tlwoptag {
    int32_t polygon, tag;
};

// The triangles cut from one polygon share its number, which tags and mapping refer to. Both the
// polygon number and the point indices run over the whole file, not one layer.
struct kq_tlwoface {
    int32_t polygon;
    int32_t index[3];
};

struct kq_tlwouv {
    int32_t vertex, polygon; // polygon -1: every polygon
    float u, v;
};

} // namespace

// Collects all that readfile extracts. It is allocated as cleared memory without a constructor
// call, so its tables must be valid when all their bytes are zero.
struct kq_tlwofile {
    int32_t form; // 1 LWOB, 2 LWO2, 3 LXOB
    kq_tconverter3dtable<kq_tlwosurface> surface;
    kq_tconverter3dtable<kq_tlwoclip> clip;
    kq_tconverter3dtable<kq_tlwopoint> point;
    kq_tconverter3dtable<kq_tlwotag> tag;
    kq_tconverter3dtable<kq_tlwoptag> ptag;
    kq_tconverter3dtable<kq_tlwoface> triangle;
    kq_tconverter3dtable<kq_tlwouv> uv;
};

namespace {

// Big-endian fields of a chunk read whole; reads past the end give 0.
struct kq_tlwocursor {
    const uint8_t *p = nullptr;
    int64_t n = 0, at = 0;
    int64_t left() const { return n - at; }
    uint32_t u(int k)
    {
        // A field cut by the end uses up the remaining bytes, so loops that test left() still
        // finish.
        if (left() < k) {
            at = n;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < k; i++)
            v = v << 8 | p[at + i];
        at += k;
        return v;
    }
    float f()
    {
        // The bytes are assembled into an integer first, which settles the byte order, and the
        // bits are then copied unchanged into the float.
        const uint32_t b = u(4);
        float v = 0;
        std::memcpy(&v, &b, 4);
        return v;
    }
    uint32_t vx()
    {
        // Only peeks at the first byte: 0xFF announces the 4-byte form, whose low 24 bits are the
        // index. FF 01 00 00 gives 65536, and 00 05 gives 5.
        if (left() >= 1 && p[at] == 0xFF)
            return u(4) & 0xFFFFFFu;
        return u(2);
    }
    // False without a NUL before the end; cut to the buffer.
    bool string(char *out)
    {
        // With no NUL the cursor jumps to the end and out is left untouched. A null out skips the
        // string without storing it.
        const void *z = at < n ? std::memchr(p + at, 0, static_cast<size_t>(n - at)) : nullptr;
        if (z == nullptr) {
            at = n;
            return false;
        }
        const int64_t len = static_cast<const uint8_t *>(z) - (p + at);
        const int64_t keep = len < kq_str_size - 1 ? len : kq_str_size - 1;
        if (out != nullptr) {
            std::memcpy(out, p + at, static_cast<size_t>(keep));
            out[keep] = 0;
        }
        // Moves by the full length in the file, even if the copy was cut, plus the NUL and the
        // byte that makes the count even. A last string may lack that padding, hence the clamp on
        // the next line.
        at += len + 1 + ((len + 1) & 1);
        at = at < n ? at : n;
        return true;
    }
};

// A size may pass the chunk that holds it: the read stops at end.
kq_tlwocursor content(int handle, int size, int end)
{
    // Reads from the current file position, so the chunk must have just been found or the position
    // set. An empty cursor comes back when nothing is left, and n is the count the read returned.
    // The buffer is not freed here.
    kq_tlwocursor c;
    const int64_t room = static_cast<int64_t>(end) - kq_file_getpos(handle);
    size = room < size ? static_cast<int>(room) : size;
    if (size <= 0)
        return c;
    uint8_t *p = static_cast<uint8_t *>(kq_memsecure_alloc(static_cast<unsigned>(size)));
    c.n = kq_file_read(handle, p, size);
    c.p = p;
    return c;
}

// The chunks of one kind in file order: each call finds the next one after
// the last found, the file at its content.
struct kq_tlwowalk {
    // The walk holds only plain values: a copy made before the first find starts again from the
    // same place, which is how readfile passes over the form once for each kind.
    int handle, end, next;
    int position = 0, size = 0;
    bool find(const char *tag)
    {
        size = kq_filechunck_ifffindchunk(handle, end, tag, next);
        if (size < 0)
            return false;
        position = kq_file_getpos(handle);
        // Odd contents are followed by a padding byte that the size does not count: content at 100
        // with size 7 puts the next search at 108. The sum is 64-bit because a size from the file
        // could overflow an int.
        const int64_t after = static_cast<int64_t>(position) + size + (size & 1);
        // What lies past the form is not the chunk's.
        if (static_cast<int64_t>(position) + size > end)
            size = end - position;
        next = after < end ? static_cast<int>(after) : end;
        return true;
    }
};

// Where each layer (a "PNTS" chunk) starts in the file, its first point and
// the polygons read before it.
struct kq_tlwolayer {
    int position;
    int32_t point, polygon;
};

struct kq_tlwobase {
    int32_t point = 0, polygon = 0;
};

// Takes the last layer that starts before position, relying on layers being in file order. A chunk
// ahead of the first PNTS gets bases of 0. The polygon base is meaningful only once readpolygons
// has filled it.
kq_tlwobase baseat(const std::vector<kq_tlwolayer> &layers, int position)
{
    kq_tlwobase b;
    for (const kq_tlwolayer &l : layers)
        if (l.position < position) {
            b.point = l.point;
            b.polygon = l.polygon;
        }
    return b;
}

void readsurface(kq_tlwofile *file, int handle, int start, int size)
{
    kq_tlwosurface &s = file->surface.push();
    // White and no image stay in force when the COLR, TIMG or IMAG chunks are absent.
    s.red = s.green = s.blue = 1.0f;
    s.clip = -1;
    const int index = file->surface.count - 1;
    // The names lie within the first bytes of the chunk.
    const int head = size < 2 * kq_str_size + 4 ? size : 2 * kq_str_size + 4;
    kq_tlwocursor c = content(handle, head, start + size);
    c.string(s.name);
    if (file->form != 1)
        c.string(s.source);
    // The cursor stands after the padded names, and that is where the subchunks begin. LWOB has
    // one name here, the other forms also a source name.
    const int first = static_cast<int>(start + c.at);
    const int end = start + size;
    int found = kq_filechunck_ifffindsubchunk(handle, end, "COLR", first);
    if (found >= 0) {
        kq_tlwocursor colour = content(handle, found, end);
        // LWOB stores one byte for each component, so 51 becomes 0.2; the other forms store floats
        // that are taken as they are.
        if (file->form == 1) {
            s.red = static_cast<float>(colour.u(1)) / 255.0f;
            s.green = static_cast<float>(colour.u(1)) / 255.0f;
            s.blue = static_cast<float>(colour.u(1)) / 255.0f;
        } else {
            s.red = colour.f();
            s.green = colour.f();
            s.blue = colour.f();
        }
    }
    if (file->form == 1) {
        found = kq_filechunck_ifffindsubchunk(handle, end, "TIMG", first);
        if (found >= 0) {
            kq_tlwocursor name = content(handle, found, end);
            // LWOB names the picture inside the surface. A clip numbered with the surface's own
            // index is made up here, so that fillrecord can match images the same way for every
            // form.
            kq_tlwoclip &clip = file->clip.push();
            clip.number = index;
            name.string(clip.picture);
            file->surface.cell[index].clip = index;
        }
        return;
    }
    found = kq_filechunck_ifffindsubchunk(handle, end, "BLOK", first);
    if (found < 0)
        return;
    const int blok = kq_file_getpos(handle);
    // A nested size may exceed its parent, so the block is cut at the surface's end and the IMAG
    // search cannot run into the next surface.
    const int blokend = blok + found < end ? blok + found : end;
    found = kq_filechunck_ifffindsubchunk(handle, blokend, "IMAG", blok);
    if (found >= 0) {
        kq_tlwocursor imag = content(handle, found, blokend);
        s.clip = imag.vx();
    }
}

void readclips(kq_tlwofile *file, kq_tlwowalk walk)
{
    while (walk.find("CLIP")) {
        kq_tlwocursor c = content(walk.handle, 4, walk.position + walk.size);
        kq_tlwoclip &clip = file->clip.push();
        clip.number = c.u(4);
        // The search starts past the 4-byte clip number. A clip without a STIL is still kept in
        // the table, just with no picture read for it.
        const int found = kq_filechunck_ifffindsubchunk(walk.handle, walk.position + walk.size, "STIL",
                                                        walk.position + 4);
        if (found >= 0) {
            kq_tlwocursor name = content(walk.handle, found, walk.position + walk.size);
            name.string(clip.picture);
        }
    }
}

void readpolygons(kq_tlwofile *file, kq_tlwowalk walk, std::vector<kq_tlwolayer> &layers)
{
    int32_t polygon = 0; // of every chunk before
    size_t layer = 0;
    while (walk.find("POLS")) {
        // Layers that begin before this chunk and are not yet numbered start at the current
        // polygon count. If the first layer holds 6 polygons, the second gets polygon base 6.
        for (; layer < layers.size() && layers[layer].position < walk.position; layer++)
            layers[layer].polygon = polygon;
        const int32_t pointbase = baseat(layers, walk.position).point;
        kq_tlwocursor c = content(walk.handle, walk.size, walk.end);
        // Only FACE polygons are taken; a chunk of another type is passed over and does not
        // advance the polygon count.
        if (file->form != 1) {
            char type[5] = {};
            const uint32_t t = c.u(4);
            for (int k = 0; k < 4; k++)
                type[k] = static_cast<char>(t >> (24 - 8 * k));
            if (kq_str_cmpcase(type, "FACE") != 0)
                continue;
        }
        while (c.left() >= 2) {
            const uint32_t head = c.u(2);
            // In LWOB the whole word is the point count. Otherwise the count is the low 10 bits
            // and the upper 6 are flags, so 0x0404 means 4 points.
            const int n = file->form == 1 ? static_cast<int>(head) : static_cast<int>(head & 0x3FF);
            int32_t first = 0, previous = 0;
            for (int k = 0; k < n && c.left() > 0; k++) {
                const int32_t v = static_cast<int32_t>(file->form == 1 ? c.u(2) : c.vx()) + pointbase;
                if (k == 0)
                    first = v;
                else if (k >= 2) {
                    // Fan around the first point: a b c d gives a b c, then a c d. No triangle
                    // comes from polygons of one or two points.
                    kq_tlwoface &tri = file->triangle.push();
                    tri.polygon = polygon;
                    tri.index[0] = first;
                    tri.index[1] = previous;
                    tri.index[2] = v;
                }
                previous = v;
            }
            if (file->form == 1)
                c.u(2); // the surface number
            // Counts polygons that gave no triangle as well, because PTAG and VMAD entries refer
            // to positions in the file's list.
            polygon++;
        }
    }
    // Layers after the last POLS chunk still need a base, which is the final count.
    for (; layer < layers.size(); layer++)
        layers[layer].polygon = polygon;
}

// The type of a chunk just found: its first 4 bytes.
bool typed(kq_tlwocursor &c, const char *type)
{
    // Moves the cursor past the type, so the caller continues with the fields behind it. To test
    // several types, work on a copy, as readfile does.
    char t[5] = {};
    const uint32_t v = c.u(4);
    for (int k = 0; k < 4; k++)
        t[k] = static_cast<char>(v >> (24 - 8 * k));
    return kq_str_cmpcase(t, type) == 0;
}

void readmaps(kq_tlwofile *file, kq_tlwowalk walk, const std::vector<kq_tlwolayer> &layers, bool discontinuous)
{
    while (walk.find(discontinuous ? "VMAD" : "VMAP")) {
        const kq_tlwobase base = baseat(layers, walk.position);
        kq_tlwocursor c = content(walk.handle, walk.size, walk.end);
        // The tests also advance the cursor over the type, the dimension and the map name, in that
        // order, so they cannot be rearranged. Only texture maps with two values per entry go on.
        if (!typed(c, "TXUV") || c.u(2) != 2 || !c.string(nullptr))
            continue;
        while (c.left() > 0) {
            kq_tlwouv uv{};
            uv.vertex = static_cast<int32_t>(c.vx()) + base.point;
            uv.polygon = discontinuous ? static_cast<int32_t>(c.vx()) + base.polygon : -1;
            // An entry without room for both floats is dropped instead of being stored with zeros.
            if (c.left() < 8)
                break;
            uv.u = c.f();
            uv.v = c.f();
            file->uv.push() = uv;
        }
    }
}

kq_tlwofile *readfile(int handle, int filesize)
{
    const int size = kq_filechunck_ifffindchunk(handle, filesize, "FORM", 0);
    if (size < 0) {
        kq_winbox_printconsol("kq_converter3d_importlwo() error: Chunk FORM not found.");
        return nullptr;
    }
    const int start = kq_file_getpos(handle);
    const int64_t formend = static_cast<int64_t>(start) + size;
    // The FORM size may claim more than the file holds, so the smaller end bounds every later
    // search.
    const int end = static_cast<int>(formend < filesize ? formend : filesize);
    kq_tlwocursor c = content(handle, 4, end);
    int form = 0;
    const char *const forms[] = {"LWOB", "LWO2", "LXOB"};
    for (int i = 0; i < 3; i++) {
        kq_tlwocursor t = c;
        if (typed(t, forms[i]))
            form = i + 1;
    }
    if (form == 0) {
        kq_winbox_printconsol("kq_converter3d_importlwo() error: Unknown lwo file type found.");
        return nullptr;
    }
    kq_tlwofile *file = static_cast<kq_tlwofile *>(kq_memsecure_clearalloc(sizeof(kq_tlwofile)));
    file->form = form;
    // Skips the 4-byte form type, so searches start at the first chunk inside the form.
    const kq_tlwowalk all{handle, end, start + 4};
    kq_tlwowalk walk = all;
    while (walk.find("SURF"))
        readsurface(file, handle, walk.position, walk.size);
    if (form != 1)
        readclips(file, all);
    // Every layer's points follow the earlier ones.
    std::vector<kq_tlwolayer> layers;
    walk = all;
    while (walk.find("PNTS")) {
        // The polygon base is not known yet, and readpolygons fills it in. The point base is the
        // number of points read so far.
        layers.push_back({walk.position, file->point.count, 0});
        kq_tlwocursor p = content(handle, walk.size, end);
        // Counts whole points of 12 bytes and also stops if the read came back short, so no point
        // is made of missing data.
        for (int k = 0; k < walk.size / 12 && p.left() >= 12; k++) {
            kq_tlwopoint &point = file->point.push();
            point.x = p.f();
            point.y = p.f();
            point.z = p.f();
        }
    }
    walk = all;
    while (walk.find(form == 1 ? "SRFS" : "TAGS")) {
        kq_tlwocursor t = content(handle, walk.size, end);
        char text[kq_str_size];
        // A tag's number is its position across all these chunks, so strings are added in file
        // order, and only complete ones.
        while (t.left() > 0 && t.string(text))
            std::memcpy(file->tag.push().text, text, sizeof text);
    }
    // Must come after the points, whose layers it uses, and before the tags and mapping, which
    // need the polygon bases it sets.
    readpolygons(file, all, layers);
    walk = all;
    while (walk.find("PTAG")) {
        const kq_tlwobase base = baseat(layers, walk.position);
        kq_tlwocursor t = content(handle, walk.size, end);
        if (!typed(t, "SURF"))
            continue;
        while (t.left() > 0) {
            kq_tlwoptag entry{};
            entry.polygon = static_cast<int32_t>(t.vx()) + base.polygon;
            if (t.left() < 2)
                break;
            entry.tag = static_cast<int32_t>(t.u(2));
            file->ptag.push() = entry;
        }
    }
    // Continuous maps go first and per-polygon maps second: fillrecord lets the last matching
    // entry win, so a VMAD value replaces the VMAP value for its polygon.
    readmaps(file, all, layers, false);
    readmaps(file, all, layers, true);
    return file;
}

void warn(const char *what)
{
    kq_winbox_printcolorconsol((std::string("kq_converter3d_importlwo() warning: Chunk ") + what + " not found.").c_str(),
                               kq_winbox_warningcolor);
}

void fillrecord(kq_timporter3d *record, const kq_tlwofile *file, const char *path)
{
    char name[kq_str_size];
    kq_str_getfilename(name, path);
    kq_importer3d_objinsert(record, name, 0, 0, 0);
    for (int i = 0; i < file->surface.count; i++) {
        const kq_tlwosurface &s = file->surface.cell[i];
        kq_importer3d_materialinsert(record, s.name);
        for (int k = 0; k < file->clip.count; k++)
            if (s.clip >= 0 && file->clip.cell[k].number == s.clip)
                kq_importer3d_materialinsertchannel(record, nullptr, file->clip.cell[k].picture, s.name, 255,
                                                    kq_converter3d_toint(255.0f * s.red),
                                                    kq_converter3d_toint(255.0f * s.green),
                                                    kq_converter3d_toint(255.0f * s.blue));
    }
    const int nbpoint = file->point.count;
    // Every point is inserted, used or not, so that the triangle indices also fit the record's
    // vertices.
    for (int i = 0; i < nbpoint; i++)
        kq_importer3d_vertexinsert(record, file->point.cell[i].x, file->point.cell[i].y, file->point.cell[i].z);
    // The first valid tag of each polygon.
    int32_t nbpolygon = 0;
    // Sized from the triangles, so tagof can be indexed with any triangle's polygon; tags of later
    // polygons are ignored below.
    for (int i = 0; i < file->triangle.count; i++)
        nbpolygon = std::max(nbpolygon, file->triangle.cell[i].polygon + 1);
    std::vector<int32_t> tagof(static_cast<size_t>(nbpolygon), -1);
    for (int i = 0; i < file->ptag.count; i++) {
        const kq_tlwoptag &p = file->ptag.cell[i];
        if (p.polygon >= 0 && p.polygon < nbpolygon && p.tag < file->tag.count && tagof[p.polygon] < 0)
            tagof[p.polygon] = p.tag;
    }
    // The material of each tag: the first surface of its name, else the
    // first surface.
    std::vector<int> surfaceof(static_cast<size_t>(file->tag.count) + 1, 0);
    for (int t = 0; t < file->tag.count; t++)
        for (int s = file->surface.count - 1; s >= 0; s--)
            if (kq_str_cmpcase(file->surface.cell[s].name, file->tag.cell[t].text) == 0)
                surfaceof[t] = s;
    // The mapping entries of each vertex, in list order.
    std::vector<int> first(static_cast<size_t>(nbpoint) + 1, 0);
    for (int i = 0; i < file->uv.count; i++)
        if (file->uv.cell[i].vertex >= 0 && file->uv.cell[i].vertex < nbpoint)
            first[file->uv.cell[i].vertex + 1]++;
    for (int v = 0; v < nbpoint; v++)
        first[v + 1] += first[v];
    std::vector<int> entry(static_cast<size_t>(first[nbpoint]));
    // Holds the next free slot of each vertex, while first stays intact for the lookups below.
    // Filling in list order keeps the later entries last.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int i = 0; i < file->uv.count; i++)
        if (file->uv.cell[i].vertex >= 0 && file->uv.cell[i].vertex < nbpoint)
            entry[fill[file->uv.cell[i].vertex]++] = i;
    for (int i = 0; i < file->triangle.count; i++) {
        const kq_tlwoface &t = file->triangle.cell[i];
        bool inside = true;
        // One index outside the points drops the whole triangle, which also protects the lookups
        // in first.
        for (int32_t v : t.index)
            inside = inside && v >= 0 && v < nbpoint;
        if (!inside)
            continue;
        // A polygon without a valid tag uses tag 0, and without tags at all the first surface.
        // With no surface the material name is empty.
        const int tag = tagof[t.polygon] >= 0 ? tagof[t.polygon] : 0;
        const char *material = file->surface.count > 0 ? file->surface.cell[tag < file->tag.count ? surfaceof[tag] : 0].name : "";
        kq_importer3d_faceinsertindexed(record, t.index[0], t.index[1], t.index[2], material);
        float uv[6] = {};
        for (int c = 0; c < 3; c++) {
            const int v = t.index[c];
            for (int k = first[v]; k < first[v + 1]; k++) {
                const kq_tlwouv &e = file->uv.cell[entry[k]];
                // No break here: later matches overwrite earlier ones. A corner with no match
                // keeps 0, 0.
                if (e.polygon == -1 || e.polygon == t.polygon) {
                    // The record counts 256 units to a full texture width, so 0.5 becomes 128. The
                    // export divides by the same 256.
                    uv[c * 2] = 256.0f * e.u;
                    uv[c * 2 + 1] = 256.0f * e.v;
                }
            }
        }
        kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255, "", "");
    }
}

} // namespace

void kq_converter3d_exportlwo(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    kq_tlwowriter w;
    // The size is a placeholder until the whole file is in memory.
    w.chunk("FORM", 0);
    w.put("LWO2", 4);
    w.chunk("TAGS", 8);
    w.string("Default");
    // 18 bytes: two 16-bit fields, three floats and an empty name of 2 bytes.
    w.chunk("LAYR", 18);
    w.be16(0);
    w.be16(0);
    for (int k = 0; k < 3; k++)
        w.bef(0);
    w.string("");
    const int nbmaterial = kq_scn3d_getnbmaterial3d(scene);
    for (int i = 0; i < nbmaterial; i++) {
        const char *picture = kq_converter3d_picturename(scene, i);
        const std::string file = picture[0] != 0 ? std::string(picture) + ".tga" : std::string();
        const int stil = stringsize(file.c_str());
        // 4 bytes of clip number, 6 of STIL header and the padded file name. Clip numbers start at
        // 1.
        w.chunk("CLIP", static_cast<uint32_t>(4 + 6 + stil));
        w.be32(static_cast<uint32_t>(i + 1));
        w.subchunk("STIL", stil);
        w.string(file.c_str());
    }
    for (int i = 0; i < nbmaterial; i++) {
        const char *picture = kq_converter3d_picturename(scene, i);
        // The 34 bytes are the empty source name (2), COLR (6 + 14) and DIFF (6 + 6). Each value
        // is followed by a 16-bit envelope index of 0.
        w.chunk("SURF", static_cast<uint32_t>(stringsize(picture) + 34));
        w.string(picture);
        w.string("");
        w.subchunk("COLR", 14);
        for (int k = 0; k < 3; k++)
            w.bef(1.0f);
        w.be16(0);
        w.subchunk("DIFF", 6);
        w.bef(1.0f);
        w.be16(0);
    }
    uint32_t nbpoint = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        nbpoint += static_cast<uint32_t>(kq_obj3d_getnbpoint(kq_scn3d_getindexedobj3d(scene, i)));
    // The points must go out in the order that triangles() numbers them: object by object, each
    // object's points in sequence.
    w.chunk("PNTS", 12 * nbpoint);
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        for (int p = 0; p < kq_obj3d_getnbpoint(o); p++) {
            float x = 0, y = 0, z = 0;
            kq_obj3d_getpointsrc3d(o, p, &x, &y, &z);
            w.bef(x);
            w.bef(y);
            w.bef(z);
        }
    }
    const std::vector<kq_tlwotriangle> tris = triangles(scene);
    // Starts with the fixed parts: the type for POLS; the type, dimension and padded name "txuv"
    // for VMAD. A triangle with small indices then adds 2 + 3 * 2 = 8 bytes to POLS and 3 * (2 + 2
    // + 8) = 36 to VMAD.
    uint32_t pols = 4, vmad = 4 + 2 + 6;
    for (size_t t = 0; t < tris.size(); t++) {
        pols += 2;
        for (uint32_t p : tris[t].point) {
            pols += static_cast<uint32_t>(vxsize(p));
            vmad += static_cast<uint32_t>(vxsize(p) + vxsize(static_cast<uint32_t>(t)) + 8);
        }
    }
    w.chunk("POLS", pols);
    w.put("FACE", 4);
    for (const kq_tlwotriangle &t : tris) {
        w.be16(3);
        for (uint32_t p : t.point)
            w.vx(p);
    }
    w.chunk("VMAD", vmad);
    w.put("TXUV", 4);
    w.be16(2);
    w.string("txuv");
    for (size_t i = 0; i < tris.size(); i++)
        for (int c = 0; c < 3; c++) {
            float u = 0, v = 0;
            kq_obj3d_getpointfacecoordmap(tris[i].object, tris[i].face, tris[i].corner[c], 0, &u, &v);
            w.vx(tris[i].point[c]);
            // Each triangle was written as its own polygon, so its list position is the polygon
            // number. Keying by polygon lets one point carry different mapping in different faces.
            w.vx(static_cast<uint32_t>(i));
            w.bef(u / 256.0f);
            w.bef(v / 256.0f);
        }
    // Offset 4 is the FORM size field, and the 8 bytes taken off are the FORM tag and that field.
    w.patchbe32(4, static_cast<uint32_t>(w.bytes.size() - 8));
    w.save(path, "kq_converter3d_exportlwo");
}

kq_timporter3d *kq_converter3d_recordlwo(const char *path)
{
    const int size = path != nullptr ? kq_file_getsize(path) : 0;
    if (size <= 0)
        return nullptr;
    // Everything readfile allocates is used only until deletepool below, so fillrecord must run
    // before it. Leaving early between the two calls would leave the pool open.
    kq_memsecure_insertpool();
    int handle = -1;
    kq_file_open(path, &handle, 1);
    const kq_tlwofile *file = handle >= 0 ? readfile(handle, size) : nullptr;
    if (handle >= 0)
        kq_file_close(handle);
    kq_timporter3d *record = nullptr;
    if (file != nullptr) {
        // An absent chunk kind only prints a warning; the record is still built from whatever was
        // found. Null is returned without a readable, recognised file.
        if (file->surface.count == 0)
            warn("SURF");
        if (file->clip.count == 0)
            warn("CLIP");
        if (file->point.count == 0)
            warn("PNTS");
        if (file->ptag.count == 0)
            warn("PTAG");
        if (file->triangle.count == 0)
            warn("POLS");
        if (file->uv.count == 0)
            warn("VMAP / VMAD");
        record = kq_converter3d_getrecord(path, nullptr);
        fillrecord(record, file, path);
    }
    kq_memsecure_deletepool();
    return record;
}

kq_tscn3d *kq_converter3d_importlwo(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_recordlwo(path));
}
