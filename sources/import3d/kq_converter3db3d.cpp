// B3D models: the writer of a scene's objects as flat nodes with meshes and
// keys, the reader of node trees with meshes, bone weights and keys.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_converter3d.h"
#include "kq_converter3dbytes.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_memsecure.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"

// ---- shared by the binary writers ----

void kq_tconverter3dbytes::put(const void *data, int n)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Appends at the end only; the patch functions below are the way to change bytes already
    // written.
    bytes.insert(bytes.end(), p, p + n);
}

void kq_tconverter3dbytes::le32(int32_t v)
{
    // Going through unsigned keeps the shifts well defined for negative values: -1 becomes FF FF
    // FF FF, and 1 becomes 01 00 00 00.
    const uint32_t u = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    put(b, 4);
}

void kq_tconverter3dbytes::be32(uint32_t u)
{
    const uint8_t b[4] = {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                          static_cast<uint8_t>(u)};
    put(b, 4);
}

void kq_tconverter3dbytes::be16(int v)
{
    // Keeps the low 16 bits only: 70000 is 0x11170 and is written as 11 70.
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    put(b, 2);
}

void kq_tconverter3dbytes::lef(float v)
{
    // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is written
    // as 00 00 80 3F.
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    le32(static_cast<int32_t>(u));
}

void kq_tconverter3dbytes::bef(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    be32(u);
}

void kq_tconverter3dbytes::text(const char *s)
{
    // The added 1 writes the closing NUL as well, which readers need to find the end; an empty
    // string therefore takes one byte.
    put(s, static_cast<int>(std::strlen(s)) + 1);
}

void kq_tconverter3dbytes::patchle32(size_t at, int32_t v)
{
    // Overwrites four existing bytes, lowest first, without growing the buffer, so at + 4 must not
    // go past its size.
    for (int k = 0; k < 4; k++)
        bytes[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

void kq_tconverter3dbytes::patchbe32(size_t at, uint32_t v)
{
    // Same rule as the little-endian patch, with the highest byte first: k = 0 shifts by 24, k = 3
    // by 0.
    for (int k = 0; k < 4; k++)
        bytes[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

void kq_tconverter3dbytes::save(const char *path, const char *function) const
{
    char temporary[kq_str_size] = {};
    int handle = -1;
    kq_file_opensave(path, &handle, temporary);
    const int n = static_cast<int>(bytes.size());
    // A short write counts as a failure. An empty buffer skips the write, since its data pointer
    // may be null.
    bool ok = handle >= 0 && (n == 0 || kq_file_write(handle, bytes.data(), n) == n);
    // A failing close fails the save too, even after a complete write. The outcome is only
    // printed, so callers get no result to test.
    if (handle >= 0 && kq_file_closesave(handle, path, temporary) != 0)
        ok = false;
    if (!ok)
        kq_winbox_printconsol((std::string(function) + "() warning: cannot write " + path + ".").c_str());
}

const char *kq_converter3d_picturename(kq_tscn3d *scene, int material)
{
    // Each step may give null, and a negative material skips the lookup. The result is then an
    // empty string and not null, so callers can read its first character or measure it directly.
    kq_tmaterial3d *m = material >= 0 ? kq_scn3d_getindexedmaterial3d(scene, material) : nullptr;
    kq_tbitmap *b = m != nullptr ? kq_material3d_getbitmap(m) : nullptr;
    const char *name = b != nullptr ? kq_bitmap_getname(b) : nullptr;
    return name != nullptr ? name : "";
}

namespace {

// Bounds the recursion of readnode, so that a deeply nested file cannot exhaust the stack.
constexpr int kq_converter3d_b3dmaxdepth = 256;
// Bounds the sample arrays of fillkeys: seven floats for each of 1048576 frames already take 28
// MiB.
constexpr int64_t kq_converter3d_b3dmaxframes = 1048576;

// ---- writing ----

// Chunks open with a zero size whose field is patched when they close.
struct kq_tb3dwriter : kq_tconverter3dbytes {
    // Offsets of the size fields still to be patched, innermost chunk last. Each begin needs its
    // own end, in reverse order of opening.
    std::vector<size_t> open;
    void begin(const char *tag)
    {
        put(tag, 4);
        open.push_back(bytes.size());
        le32(0);
    }
    void end()
    {
        const size_t at = open.back();
        open.pop_back();
        // The size leaves out the tag and the size field itself. With the field at offset 4 and 20
        // bytes written so far, it stores 20 - 4 - 4 = 12.
        patchle32(at, static_cast<int32_t>(bytes.size() - at - 4));
    }
    void pos(float x, float y, float z)
    {
        // Y and Z change sign on the way out and again in fillnode and fillkeys on the way in, so
        // a round trip restores the position.
        lef(x);
        lef(-y);
        lef(-z);
    }
};

// Writes one object as a NODE holding a MESH, then ANIM and KEYS when it has quaternion keys. No
// node is nested in another, so the objects all end up at the top level.
void b3dobject(kq_tb3dwriter &w, kq_tscn3d *scene, kq_tobj3d *o)
{
    float px = 0, py = 0, pz = 0;
    kq_obj3d_getpos(o, &px, &py, &pz);
    w.begin("NODE");
    w.text(kq_obj3d_getname(o));
    w.pos(px, py, pz);
    // A scale of 1 on three axes, then a rotation with w first (1, 0, 0, 0), in the order readnode
    // takes them.
    for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f})
        w.lef(v);
    w.begin("MESH");
    // No brush for the mesh as a whole; each TRIS chunk below names its own.
    w.le32(-1);
    w.begin("VRTS");
    // Flags 0 (neither normals nor colours), one coordinate set, two components. Each vertex must
    // then be exactly 12 + 2 * 4 = 20 bytes, the stride readmesh works out from these three
    // numbers.
    for (int v : {0, 1, 2})
        w.le32(v);
    const int nbpoint = kq_obj3d_getnbpoint(o);
    const int nbface = kq_obj3d_getnbface(o);
    // The first corner of each point, faces and corners in order.
    std::vector<int> first(static_cast<size_t>(nbpoint) * 2, -1);
    // Mapping is held per face corner in the object but per vertex in the chunk. A point shared by
    // several faces therefore keeps the coordinates of the first corner that uses it.
    for (int f = 0; f < nbface; f++)
        for (int c = 0; c < kq_obj3d_getnbpointface(o, f); c++) {
            const int p = kq_obj3d_getpointfaceindex(o, f, c);
            // Indexes outside the points are skipped here, as they would write beyond the array.
            if (p >= 0 && p < nbpoint && first[p * 2] < 0) {
                first[p * 2] = f;
                first[p * 2 + 1] = c;
            }
        }
    for (int p = 0; p < nbpoint; p++) {
        float x = 0, y = 0, z = 0, u = 0, v = 0;
        kq_obj3d_getpointsrc3d(o, p, &x, &y, &z);
        w.pos(x, y, z);
        // A point that no face uses keeps the mapping 0, 0.
        if (first[p * 2] >= 0)
            kq_obj3d_getpointfacecoordmap(o, first[p * 2], first[p * 2 + 1], 0, &u, &v);
        // 0.00390625 is 1/256: a coordinate of 128 is stored as 0.5, and fillnode multiplies by
        // 256 again.
        w.lef(u * 0.00390625f);
        w.lef(v * 0.00390625f);
    }
    w.end();
    int material = 0;
    for (int f = 0; f < nbface; f++) {
        const int m = kq_obj3d_getfacematerial(o, f, 0);
        // A new TRIS chunk starts each time the material differs from that of the face before, so
        // materials 0, 0, 1, 0 give three chunks. The first face needs its own test because its
        // material may equal the starting value 0.
        if (f == 0 || m != material) {
            if (f > 0)
                w.end();
            w.begin("TRIS");
            w.le32(m);
            material = m;
        }
        const int n = kq_obj3d_getnbpointface(o, f);
        // Splits a face into a fan around its first corner: five corners give (0,1,2), (0,2,3) and
        // (0,3,4). A face with fewer than three corners writes no triangle.
        for (int k = 0; k + 2 < n; k++)
            for (int c : {0, k + 1, k + 2})
                w.le32(kq_obj3d_getpointfaceindex(o, f, c));
    }
    // Without faces no TRIS was opened, and this end would close the MESH instead.
    if (nbface > 0)
        w.end();
    w.end();
    const int nbkey = kq_obj3d_getnbquaternanim(o);
    if (nbkey > 0) {
        w.begin("ANIM");
        w.le32(0);
        w.le32(nbkey);
        // The scene's quaternion speed is stored as frames per second; fillkeys does the opposite
        // conversion when reading.
        w.le32(kq_math_convertanimationtofps(static_cast<int>(kq_scn3d_getquaternspeed(scene))));
        w.end();
        w.begin("KEYS");
        // 5 is 1 + 4, position and rotation without scale, so each key takes 4 + 12 + 16 = 32
        // bytes.
        w.le32(5);
        for (int i = 0; i < nbkey; i++) {
            kq_tquatern key{};
            float x = 0, y = 0, z = 0, qx = 0, qy = 0, qz = 0, qw = 0;
            kq_obj3d_getindexedquaternanim(o, i, &key);
            kq_math_quaterngetpos(&key, &x, &y, &z);
            kq_math_quaterngetang(&key, &qx, &qy, &qz, &qw);
            // The key's index serves as its frame number, so the frames run from 0 to nbkey - 1
            // without gaps.
            w.le32(i);
            w.pos(x, y, z);
            // The file wants w first, whereas the quaternion call gives it last.
            for (float q : {qw, qx, qy, qz})
                w.lef(q);
        }
        w.end();
    }
    w.end();
}

// ---- reading ----

struct kq_tb3dtexture {
    char file[kq_str_size];
    int32_t flags, blend;
    float x, y, scalex, scaley, rotation;
};

// The texture count comes from the head of the BRUS chunk, so it is the same for each brush of a
// file. The texture indexes are kept as read; fillrecord checks the one it uses.
struct kq_tb3dbrush {
    char name[kq_str_size];
    float red, green, blue, alpha, shininess;
    int32_t blend, fx;
    int32_t nbtexture;
    int32_t *texture;
};

// coord is filled only when the mesh has sets and components above 0. It then holds sets *
// components floats, the first set first.
struct kq_tb3dvertex {
    float x, y, z, nx, ny, nz, r, g, b, a;
    float *coord; // sets x components
};

// The brush is that of the enclosing TRIS chunk. The indexes are kept as read, and fillnode drops
// triangles that point outside the vertices.
struct kq_tb3dtriangle {
    int32_t brush;
    int32_t index[3];
};

// The vertex index refers to the mesh of the node's owner, not to a mesh of the node that carries
// the weight.
struct kq_tb3dweight {
    int32_t vertex;
    float weight;
};

struct kq_tb3dkey {
    int32_t frame, flags; // the parts the key holds
    float x, y, z, scalex, scaley, scalez, w, qx, qy, qz;
};

struct kq_tb3danim {
    int32_t flags, frames, fps;
};

struct kq_tb3dmesh {
    int32_t brush, flags, sets, components;
    kq_tconverter3dtable<kq_tb3dvertex> vertex;
    kq_tconverter3dtable<kq_tb3dtriangle> triangle;
};

// Nodes refer to each other by name: parent is the enclosing node, owner the nearest enclosing
// node with a mesh. Pointers would break when the node table grows.
struct kq_tb3dnode {
    char name[kq_str_size], parent[kq_str_size], owner[kq_str_size];
    float x, y, z, scalex, scaley, scalez, w, qx, qy, qz;
    kq_tb3dmesh *mesh;
    kq_tconverter3dtable<kq_tb3dweight> weight;
    kq_tconverter3dtable<kq_tb3dkey> key;
    kq_tb3danim *anim;
};

} // namespace

// Nodes lie in one flat table in depth-first order, a parent ahead of its children. The type is
// outside the unnamed namespace because a function with external linkage takes a pointer to it.
struct kq_tb3dfile {
    int32_t version;
    kq_tconverter3dtable<kq_tb3dtexture> texture;
    kq_tconverter3dtable<kq_tb3dbrush> brush;
    kq_tconverter3dtable<kq_tb3dnode> node;
    bool deep; // the depth warning was given
};

namespace {

// Little-endian fields of a chunk read whole; reads past the end give 0 and
// mark the cursor short.
struct kq_tb3dcursor {
    const uint8_t *p = nullptr;
    int64_t n = 0, at = 0;
    // Written as a subtraction so that a large k cannot overflow a sum.
    bool left(int64_t k) const { return n - at >= k; }
    int32_t i()
    {
        if (!left(4)) {
            // Moving to the end makes later reads give 0 as well, instead of picking up one to
            // three leftover bytes.
            at = n;
            return 0;
        }
        const uint32_t u = static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                           static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
        at += 4;
        return static_cast<int32_t>(u);
    }
    float f()
    {
        const uint32_t u = static_cast<uint32_t>(i());
        float v = 0;
        std::memcpy(&v, &u, 4);
        return v;
    }
    // False without a NUL before the end; the text is cut to the buffer.
    bool text(char *out)
    {
        // The search is limited to the bytes left, and an empty cursor skips it because p may be
        // null. On failure the cursor stays where it was.
        const void *z = at < n ? std::memchr(p + at, 0, static_cast<size_t>(n - at)) : nullptr;
        if (z == nullptr)
            return false;
        const int64_t len = static_cast<const uint8_t *>(z) - (p + at);
        const int64_t keep = len < kq_str_size - 1 ? len : kq_str_size - 1;
        std::memcpy(out, p + at, static_cast<size_t>(keep));
        out[keep] = 0;
        // Moves past the whole text and its NUL even when the copy was cut, so the field that
        // follows is read from the right place.
        at += len + 1;
        return true;
    }
};

// Floats in a row.
template <typename... F> void floats(kq_tb3dcursor &c, F *...f)
{
    ((*f = c.f()), ...);
}

// The content of a chunk just found, from the pool.
kq_tb3dcursor content(int handle, int size)
{
    // Reads from the current file position, which is where kq_converter3d_b3dfindchunk leaves it.
    // A size of 0 gives an empty cursor whose reads give 0.
    kq_tb3dcursor c;
    if (size <= 0)
        return c;
    uint8_t *p = static_cast<uint8_t *>(kq_memsecure_alloc(static_cast<unsigned>(size)));
    // The length is what was really read, so a file that ends early gives a shorter cursor and no
    // uninitialised bytes.
    c.n = kq_file_read(handle, p, size);
    c.p = p;
    return c;
}

void copy(char *out, const char *in)
{
    // Cuts to kq_str_size - 1 characters and then adds the NUL, so out must hold kq_str_size
    // bytes.
    const size_t n = strnlen(in, kq_str_size - 1);
    std::memmove(out, in, n);
    out[n] = 0;
}

// Fills node->mesh from the MESH content between start and end: a brush, then the first VRTS chunk
// and each TRIS chunk. Both searches begin right after the brush, so the order of the chunks does
// not matter.
void readmesh(kq_tb3dnode *node, int handle, int start, int end)
{
    kq_tb3dmesh *mesh = static_cast<kq_tb3dmesh *>(kq_memsecure_clearalloc(sizeof(kq_tb3dmesh)));
    node->mesh = mesh;
    kq_file_seek(handle, start, 0);
    kq_tb3dcursor head = content(handle, start + 4 <= end ? 4 : 0);
    mesh->brush = head.i();
    const int after = start + 4;
    int size = kq_converter3d_b3dfindchunk(handle, end, "VRTS", after);
    if (size >= 0) {
        kq_tb3dcursor c = content(handle, size);
        mesh->flags = c.i();
        mesh->sets = c.i();
        mesh->components = c.i();
        // Multiplied in 64 bits, since the product of two counts taken from the file can exceed 32
        // bits.
        const int64_t coords = static_cast<int64_t>(mesh->sets) * mesh->components;
        // Negative set counts would make the division meaningless, and more
        // coordinates than the chunk's bytes leave no vertex.
        const bool fits = mesh->sets >= 0 && mesh->components >= 0 && coords <= size / 4 && size >= 12;
        const int64_t vertexsize =
            12 + ((mesh->flags & 1) != 0 ? 12 : 0) + ((mesh->flags & 2) != 0 ? 16 : 0) + 4 * (fits ? coords : 0);
        // The 12 bytes are the three counts before the vertices. With flags 0, one set and two
        // components the stride is 20, so a chunk of 112 bytes holds (112 - 12) / 20 = 5 vertices.
        const int64_t count = fits ? (size - 12) / vertexsize : 0;
        // The count follows from the declared size, while left() stops at the bytes actually read;
        // both are needed when the file ends early.
        for (int64_t k = 0; k < count && c.left(vertexsize); k++) {
            kq_tb3dvertex &v = mesh->vertex.push();
            floats(c, &v.x, &v.y, &v.z);
            if ((mesh->flags & 1) != 0)
                floats(c, &v.nx, &v.ny, &v.nz);
            // A vertex without stored colours is opaque white.
            v.r = v.g = v.b = v.a = 1;
            if ((mesh->flags & 2) != 0)
                floats(c, &v.r, &v.g, &v.b, &v.a);
            if (coords > 0) {
                // The size cannot overflow: coords was checked to be at most size / 4, so coords *
                // 4 is no larger than the chunk.
                v.coord = static_cast<float *>(kq_memsecure_alloc(static_cast<unsigned>(coords * 4)));
                for (int64_t s = 0; s < coords; s++)
                    v.coord[s] = c.f();
            }
        }
    }
    int from = after;
    while ((size = kq_converter3d_b3dfindchunk(handle, end, "TRIS", from)) >= 0) {
        // Has to be taken before content() reads, as that moves the file position on which the
        // next search start is based.
        from = kq_file_getpos(handle) + size;
        kq_tb3dcursor c = content(handle, size);
        const int32_t brush = c.i();
        // After the 4-byte brush come 12 bytes per triangle: a size of 28 gives 2 triangles, and
        // leftover bytes are ignored.
        for (int64_t k = 0; k < (size - 4) / 12 && c.left(12); k++) {
            kq_tb3dtriangle &t = mesh->triangle.push();
            t.brush = brush;
            for (int32_t &index : t.index)
                index = c.i();
        }
    }
}

// Adds the keys of each KEYS chunk directly inside the node to one table. Frames may therefore
// repeat or come out of order, which orderedkeys settles later.
void readkeys(kq_tb3dnode *node, int handle, int start, int end)
{
    int from = start;
    int size = 0;
    while ((size = kq_converter3d_b3dfindchunk(handle, end, "KEYS", from)) >= 0) {
        from = kq_file_getpos(handle) + size;
        kq_tb3dcursor c = content(handle, size);
        const int32_t flags = c.i();
        // The flags say which parts each key stores: 7 gives 4 + 12 + 12 + 16 = 44 bytes, and 5
        // gives 32.
        const int keysize = 4 + ((flags & 1) != 0 ? 12 : 0) + ((flags & 2) != 0 ? 12 : 0) + ((flags & 4) != 0 ? 16 : 0);
        for (int64_t k = 0; k < (size - 4) / keysize && c.left(keysize); k++) {
            kq_tb3dkey &key = node->key.push();
            key.frame = c.i();
            // Bit 2, scale, is dropped because the import does not use it. Its floats are still
            // read below, or the rotation would be taken from the wrong bytes.
            key.flags = flags & 5;
            key.w = 1;
            if ((flags & 1) != 0)
                floats(c, &key.x, &key.y, &key.z);
            if ((flags & 2) != 0)
                floats(c, &key.scalex, &key.scaley, &key.scalez);
            if ((flags & 4) != 0)
                floats(c, &key.w, &key.qx, &key.qy, &key.qz);
        }
    }
}

// Adds a record for each NODE directly between start and end, then calls itself on that node's
// content for the children. Parent and owner are the names the new nodes are given.
void readnode(kq_tb3dfile *file, int handle, const char *parent, const char *owner, int start, int end, int depth)
{
    int from = start;
    int size = 0;
    while ((size = kq_converter3d_b3dfindchunk(handle, end, "NODE", from)) >= 0) {
        const int p = kq_file_getpos(handle);
        const int nodeend = p + size;
        // Set before anything can skip the node, so the continue below still moves on to the next
        // sibling.
        from = nodeend;
        if (depth >= kq_converter3d_b3dmaxdepth) {
            if (!file->deep)
                kq_winbox_printcolorconsol("kq_converter3d_importb3d() warning: nodes nested too deep.",
                                           kq_winbox_warningcolor);
            file->deep = true;
            continue;
        }
        // The name and the 40 bytes of position, scale and rotation.
        const int headsize = size < kq_str_size + 40 ? size : kq_str_size + 40;
        kq_tb3dcursor c = content(handle, headsize);
        char name[kq_str_size] = {};
        // Without a readable name the cursor goes to its end, so the name stays empty and the ten
        // floats become 0.
        if (!c.text(name))
            c.at = c.n;
        float v[10] = {};
        for (float &f : v)
            f = c.f();
        // Where the node's own chunks begin: for the name "a" that is 2 + 40 = 42 bytes after p.
        // The searches below start here, each independent of where the one before ended.
        const int q = static_cast<int>(p + c.at);
        kq_tb3dnode &node = file->node.push();
        copy(node.name, name);
        copy(node.parent, parent);
        copy(node.owner, owner);
        node.x = v[0], node.y = v[1], node.z = v[2];
        node.scalex = v[3], node.scaley = v[4], node.scalez = v[5];
        node.w = v[6], node.qx = v[7], node.qy = v[8], node.qz = v[9];
        int found = kq_converter3d_b3dfindchunk(handle, nodeend, "MESH", q);
        if (found >= 0)
            readmesh(&node, handle, kq_file_getpos(handle), kq_file_getpos(handle) + found);
        found = kq_converter3d_b3dfindchunk(handle, nodeend, "BONE", q);
        if (found >= 0) {
            kq_tb3dcursor b = content(handle, found);
            // Eight bytes per weight: a vertex index and a float.
            for (int k = 0; k < found / 8; k++) {
                kq_tb3dweight &w = node.weight.push();
                w.vertex = b.i();
                w.weight = b.f();
            }
        }
        found = kq_converter3d_b3dfindchunk(handle, nodeend, "ANIM", q);
        if (found >= 0) {
            kq_tb3dcursor a = content(handle, found);
            node.anim = static_cast<kq_tb3danim *>(kq_memsecure_clearalloc(sizeof(kq_tb3danim)));
            node.anim->flags = a.i();
            node.anim->frames = a.i();
            node.anim->fps = a.i();
        }
        readkeys(&node, handle, q, nodeend);
        // The children may move the array: names go by copy.
        const bool mesh = node.mesh != nullptr;
        char childowner[kq_str_size];
        // Children belong to this node when it has a mesh, otherwise to the owner it was given.
        // Bones nested several levels down thus still bind to the nearest mesh above them.
        copy(childowner, mesh ? name : owner);
        readnode(file, handle, name, childowner, q, nodeend, depth + 1);
    }
}

// Reads the entire file into pool memory: version, textures, brushes, then the node tree. Gives
// null when there is no BB3D chunk or it is empty.
kq_tb3dfile *readfile(int handle, int end)
{
    kq_tb3dfile *file = static_cast<kq_tb3dfile *>(kq_memsecure_clearalloc(sizeof(kq_tb3dfile)));
    const int size = kq_converter3d_b3dfindchunk(handle, end, "BB3D", 0);
    if (size <= 0)
        return nullptr;
    const int p = kq_file_getpos(handle);
    const int bb3dend = p + size;
    kq_tb3dcursor head = content(handle, size >= 4 ? 4 : 0);
    file->version = head.i();
    const int after = p + 4;
    int found = kq_converter3d_b3dfindchunk(handle, bb3dend, "TEXS", after);
    if (found >= 0) {
        kq_tb3dcursor c = content(handle, found);
        char name[kq_str_size];
        // A texture has 28 bytes after its name: two integers and five floats. The name goes to a
        // local first, so an incomplete last entry adds no record.
        while (c.text(name) && c.left(28)) {
            kq_tb3dtexture &t = file->texture.push();
            copy(t.file, name);
            t.flags = c.i();
            t.blend = c.i();
            floats(c, &t.x, &t.y, &t.scalex, &t.scaley, &t.rotation);
        }
    }
    found = kq_converter3d_b3dfindchunk(handle, bb3dend, "BRUS", after);
    if (found >= 0) {
        kq_tb3dcursor c = content(handle, found);
        const int32_t nbtexture = c.i();
        char name[kq_str_size];
        // 28 bytes for five floats and two integers, plus 4 for each texture index. The product is
        // taken in 64 bits, and a negative count reads no brush at all.
        while (nbtexture >= 0 && c.text(name) && c.left(28 + 4 * static_cast<int64_t>(nbtexture))) {
            kq_tb3dbrush &b = file->brush.push();
            copy(b.name, name);
            floats(c, &b.red, &b.green, &b.blue, &b.alpha, &b.shininess);
            b.blend = c.i();
            b.fx = c.i();
            b.nbtexture = nbtexture;
            if (nbtexture > 0)
                b.texture = static_cast<int32_t *>(kq_memsecure_alloc(static_cast<unsigned>(nbtexture) * 4));
            for (int k = 0; k < nbtexture; k++)
                b.texture[k] = c.i();
        }
    }
    // Top-level nodes get an empty parent and owner.
    readnode(file, handle, "", "", after, bb3dend, 0);
    return file;
}

std::string brushname(const kq_tb3dfile *file, int brush)
{
    // Must build the same name as fillrecord gives the material: brush 2 is "b3dbrush2". An index
    // outside the table, such as -1, gives an empty name.
    return brush >= 0 && brush < file->brush.count ? "b3dbrush" + std::to_string(brush) : std::string();
}

// Valid keys in frame order, one per frame (the later wins), each missing
// part taken from the nearest earlier key that has it.
std::vector<kq_tb3dkey> orderedkeys(const kq_tb3dnode &node)
{
    std::vector<kq_tb3dkey> keys;
    for (int k = 0; k < node.key.count; k++)
        if (node.key.cell[k].frame >= 0)
            keys.push_back(node.key.cell[k]);
    // The sort has to be stable: keys with equal frames keep their file order, so the loop below
    // leaves the one read last.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const kq_tb3dkey &a, const kq_tb3dkey &b) { return a.frame < b.frame; });
    std::vector<kq_tb3dkey> out;
    for (const kq_tb3dkey &k : keys) {
        if (!out.empty() && out.back().frame == k.frame)
            out.pop_back();
        out.push_back(k);
    }
    const kq_tb3dkey identity{0, 5, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    // These point into out, which is safe to do because out no longer grows. With a position at
    // frame 0 and only a rotation at frame 5, frame 5 takes the position of frame 0, and frame 0
    // takes the identity rotation.
    const kq_tb3dkey *position = &identity, *rotation = &identity;
    for (kq_tb3dkey &k : out) {
        if ((k.flags & 1) != 0)
            position = &k;
        else {
            k.x = position->x;
            k.y = position->y;
            k.z = position->z;
        }
        if ((k.flags & 4) != 0)
            rotation = &k;
        else {
            k.w = rotation->w;
            k.qx = rotation->qx;
            k.qy = rotation->qy;
            k.qz = rotation->qz;
        }
    }
    return out;
}

// Turns the sparse keys of a node into one quaternion key for each frame from 0 to the last key's
// frame. The frame count of the ANIM chunk is not used; only its speed is.
void fillkeys(kq_timporter3d *record, const kq_tb3dnode &node)
{
    if (node.key.count == 0)
        return;
    if (node.anim != nullptr) {
        const int speed = kq_math_convertfpstoanimation(node.anim->fps);
        kq_importer3d_scenesetcameraspeed(record, speed);
        kq_importer3d_scenesetquaternspeed(record, speed);
        kq_importer3d_scenesetmorphspeed(record, speed);
    }
    const std::vector<kq_tb3dkey> keys = orderedkeys(node);
    if (keys.empty())
        return;
    // Widened before adding 1, because the last frame may be the largest 32-bit value. A last key
    // at frame 10 gives 11 samples.
    const int64_t n = static_cast<int64_t>(keys.back().frame) + 1;
    // Checked before the arrays are allocated, since their size comes straight from the file.
    if (n > kq_converter3d_b3dmaxframes) {
        kq_winbox_printcolorconsol("kq_converter3d_importb3d() warning: too many key frames.", kq_winbox_warningcolor);
        return;
    }
    const int nbkey = static_cast<int>(keys.size());
    std::vector<int> frame(keys.size());
    std::vector<float> value(keys.size());
    std::vector<std::vector<float>> sample(7, std::vector<float>(static_cast<size_t>(n)));
    for (int i = 0; i < nbkey; i++)
        frame[i] = keys[i].frame;
    // Fixes the row order of sample as x, y, z, w, qx, qy, qz. The insert call at the end wants w
    // last, hence its indexes 4, 5, 6, 3.
    float kq_tb3dkey::*const channel[7] = {&kq_tb3dkey::x, &kq_tb3dkey::y,  &kq_tb3dkey::z, &kq_tb3dkey::w,
                                           &kq_tb3dkey::qx, &kq_tb3dkey::qy, &kq_tb3dkey::qz};
    for (int c = 0; c < 7; c++) {
        for (int i = 0; i < nbkey; i++)
            value[i] = keys[i].*channel[c];
        // Relies on orderedkeys for frames that rise without repeats.
        kq_math_getspline(nbkey, frame.data(), value.data(), static_cast<int>(n), sample[c].data());
        // The sampler holds the frame before the last key from there on and
        // rounds at the keys: each key keeps its own value at its frame.
        for (int i = 0; i < nbkey; i++)
            sample[c][frame[i]] = value[i];
    }
    for (int64_t f = 0; f < n; f++)
        kq_importer3d_objinsertanimquatern(record, sample[0][f], -sample[1][f], -sample[2][f], sample[4][f],
                                           sample[5][f], sample[6][f], sample[3][f]);
}

// Inserts the node, then its vertices each followed by their weights, its triangles and finally
// its keys. Vertices come before the faces that index them.
void fillnode(kq_timporter3d *record, const kq_tb3dfile *file, const kq_tb3dnode &node)
{
    kq_importer3d_objinsert(record, node.name, node.x, -node.y, -node.z);
    kq_importer3d_objsetparent(record, node.parent);
    const kq_tb3dmesh *mesh = node.mesh;
    if (mesh != nullptr) {
        // The weights of the nodes bound to this mesh, by vertex, in node
        // and then weight order.
        struct bound {
            int vertex, node;
            float weight;
        };
        std::vector<bound> weights;
        for (int l = 0; l < file->node.count; l++) {
            const kq_tb3dnode &bone = file->node.cell[l];
            // A node with an empty name takes no weights: top-level nodes have an empty owner, and
            // they would otherwise match it.
            if (kq_str_cmpcase(bone.owner, node.name) != 0 || node.name[0] == 0)
                continue;
            for (int k = 0; k < bone.weight.count; k++)
                if (bone.weight.cell[k].vertex >= 0 && bone.weight.cell[k].vertex < mesh->vertex.count)
                    weights.push_back({bone.weight.cell[k].vertex, l, bone.weight.cell[k].weight});
        }
        std::stable_sort(weights.begin(), weights.end(),
                         [](const bound &a, const bound &b) { return a.vertex < b.vertex; });
        // Both lists rise by vertex, so one pass with a moving position replaces a search through
        // the weights for each vertex.
        size_t next = 0;
        for (int k = 0; k < mesh->vertex.count; k++) {
            const kq_tb3dvertex &v = mesh->vertex.cell[k];
            kq_importer3d_vertexinsert(record, v.x, -v.y, -v.z);
            // Weights go from 0..1 to 0..255, and the bone is passed by name.
            for (; next < weights.size() && weights[next].vertex == k; next++)
                kq_importer3d_vertexweight(record, kq_converter3d_toint(255.0f * weights[next].weight),
                                           file->node.cell[weights[next].node].name);
        }
        // Without a set of at least two components the coord array may be missing or too short, so
        // uv stays 0.
        const bool mapped = mesh->sets >= 1 && mesh->components >= 2;
        for (int t = 0; t < mesh->triangle.count; t++) {
            const kq_tb3dtriangle &tri = mesh->triangle.cell[t];
            bool inside = true;
            for (int32_t i : tri.index)
                inside = inside && i >= 0 && i < mesh->vertex.count;
            // A triangle with a bad index adds neither a face nor a channel, which keeps the two
            // calls paired.
            if (!inside)
                continue;
            const std::string material = brushname(file, tri.brush);
            kq_importer3d_faceinsertindexed(record, tri.index[0], tri.index[1], tri.index[2], material.c_str());
            float uv[6] = {};
            for (int c = 0; c < 3 && mapped; c++) {
                const float *coord = mesh->vertex.cell[tri.index[c]].coord;
                // Takes the first two components of the first set and undoes the writer's
                // division: 0.5 becomes 128.
                uv[c * 2] = coord[0] * 256.0f;
                uv[c * 2 + 1] = coord[1] * 256.0f;
            }
            kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255,
                                            material.c_str(), "");
        }
    }
    fillkeys(record, node);
}

// Materials are inserted before the nodes because faces refer to them by name.
void fillrecord(kq_timporter3d *record, const kq_tb3dfile *file)
{
    kq_importer3d_scenesethierarchisedanimation(record, 1);
    for (int i = 0; i < file->brush.count; i++) {
        const kq_tb3dbrush &b = file->brush.cell[i];
        // Named by index, not by the brush's own name, which may repeat within a file.
        kq_importer3d_materialinsert(record, ("b3dbrush" + std::to_string(i)).c_str());
        const char *picture = "";
        // Only the first texture of a brush is used, and an index outside the table leaves the
        // material without a picture.
        if (b.nbtexture > 0 && b.texture[0] >= 0 && b.texture[0] < file->texture.count)
            picture = file->texture.cell[b.texture[0]].file;
        kq_importer3d_materialinsertchannel(record, nullptr, picture, "", kq_converter3d_toint(255.0f * b.alpha),
                                            kq_converter3d_toint(255.0f * b.red), kq_converter3d_toint(255.0f * b.green),
                                            kq_converter3d_toint(255.0f * b.blue));
    }
    for (int i = 0; i < file->node.count; i++)
        fillnode(record, file, file->node.cell[i]);
}

} // namespace

int kq_converter3d_b3dfindchunk(int handle, int end, const char *tag, int start)
{
    // Computed in 64 bits so that a large start cannot overflow. A header ending exactly at end
    // could only have size 0 and is not examined.
    if (static_cast<int64_t>(start) + 8 >= end)
        return -1;
    // On success the file stands at the chunk's content and its size is returned. When the walk
    // finds nothing, the file goes back to start and the result is -1.
    kq_file_seek(handle, start, 0);
    int64_t position = start;
    while (position + 8 < end) {
        char id[5] = {};
        kq_tb3dcursor c;
        uint8_t head[8] = {};
        if (kq_file_read(handle, head, 8) != 8)
            break;
        std::memcpy(id, head, 4);
        c.p = head + 4;
        c.n = 4;
        const int32_t size = c.i();
        // A size below 0 or past the parent's end is damage: the walk stops.
        if (size < 0 || position + 8 + size > end)
            break;
        if (kq_str_cmpcase(id, tag) == 0 && std::strlen(id) == 4)
            return size;
        // Jumps over the whole content, so only chunks of this level are seen and not those nested
        // inside: a size of 12 at position 0 leads to position 20.
        position += 8 + static_cast<int64_t>(size);
        kq_file_seek(handle, static_cast<int>(position), 0);
    }
    kq_file_seek(handle, start, 0);
    return -1;
}

void kq_converter3d_b3dreadnode(kq_tb3dfile *file, int handle, const char *parent, const char *owner, int start,
                                int end)
{
    // Starts at depth 0, and null names count as empty.
    if (file != nullptr)
        readnode(file, handle, parent != nullptr ? parent : "", owner != nullptr ? owner : "", start, end, 0);
}

// Writes one texture and one brush for each material with the same index, then the objects, so a
// face's material number works as its brush number. The file is built in memory and saved at the
// end; a null scene or path writes nothing.
void kq_converter3d_exportb3d(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    kq_tb3dwriter w;
    w.begin("BB3D");
    w.le32(1);
    const int nbmaterial = kq_scn3d_getnbmaterial3d(scene);
    w.begin("TEXS");
    for (int i = 0; i < nbmaterial; i++) {
        const char *picture = kq_converter3d_picturename(scene, i);
        // The extension is added only to a real picture name, so a material without one keeps an
        // empty text and the indexes stay aligned.
        w.text(picture[0] != 0 ? (std::string(picture) + ".tga").c_str() : "");
        w.le32(1);
        w.le32(2);
        for (float v : {0.0f, 0.0f, 1.0f, 1.0f, 0.0f})
            w.lef(v);
    }
    w.end();
    w.begin("BRUS");
    // One texture index per brush, which makes each brush 28 + 4 = 32 bytes after its name.
    w.le32(1);
    for (int i = 0; i < nbmaterial; i++) {
        w.text(kq_converter3d_picturename(scene, i));
        for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 0.0f})
            w.lef(v);
        w.le32(1);
        w.le32(0);
        // Brush i uses texture i, as both loops run over the same materials.
        w.le32(i);
    }
    w.end();
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        b3dobject(w, scene, kq_scn3d_getindexedobj3d(scene, i));
    // Closes BB3D. Its size is right only because each chunk inside has already been closed.
    w.end();
    w.save(path, "kq_converter3d_exportb3d");
}

// Reads the file into a pool, copies the result into a converter record and drops the pool. Gives
// null for a null path, an empty or unreadable file, or one without a BB3D chunk.
kq_timporter3d *kq_converter3d_recordb3d(const char *path)
{
    const int size = path != nullptr ? kq_file_getsize(path) : 0;
    if (size <= 0)
        return nullptr;
    int handle = -1;
    kq_file_open(path, &handle, 1);
    if (handle < 0)
        return nullptr;
    // Holds what readfile allocates. The pointer it returns is dead once the pool is deleted, so
    // the record must be filled before that.
    kq_memsecure_insertpool();
    const kq_tb3dfile *file = readfile(handle, size);
    kq_file_close(handle);
    kq_timporter3d *record = nullptr;
    if (file != nullptr) {
        // Requested only after the file was read successfully, so a failed read starts no record.
        record = kq_converter3d_getrecord(path, nullptr);
        fillrecord(record, file);
    }
    kq_memsecure_deletepool();
    return record;
}

kq_tscn3d *kq_converter3d_importb3d(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_recordb3d(path));
}
