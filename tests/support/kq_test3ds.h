/*
 * Builds small 3D Studio files in memory as byte strings. Little-endian helpers turn numbers and
 * names into bytes, and the builder functions arrange those bytes as a tree of Chunk values.
 * Nothing is serialised until file() calls bytes() on the root, which works out the lengths from
 * the innermost chunk outwards. Kids are held by value, so a chunk must be complete before it is
 * put into its parent. boxfile() combines the builders into one whole sample scene.
 */
#ifndef KQ_TEST3DS_H
#define KQ_TEST3DS_H

// A writer of small 3D Studio binary files for the reader's tests and the
// fuzz seeds: chunks as (id, own data, children), little-endian, lengths
// counting the header and the children. The engine itself writes no
// binary 3DS.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kq_test3ds {

inline std::string u16(int v)
{
    // Only the low 16 bits survive, low byte first: 0xB010 becomes 10 B0, and -1 gives the same
    // bytes as 0xFFFF.
    return {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)};
}
inline std::string u32(uint32_t v)
{
    return u16(static_cast<int>(v & 0xffff)) + u16(static_cast<int>(v >> 16));
}
inline std::string f32(float f)
{
    uint32_t u = 0;
    // Copies the bit pattern rather than converting the value; u32 then fixes the byte order
    // whatever the host's is. 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    return u32(u);
}
inline std::string floats(std::initializer_list<float> list)
{
    std::string s;
    for (float f : list)
        s += f32(f);
    return s;
}
inline std::string str(const std::string &s)
{
    // The count and character form is needed because appending the literal "\0" would add nothing.
    return s + std::string(1, '\0');
}

struct Chunk {
    int id;
    std::string data;
    std::vector<Chunk> kids;
    std::string bytes() const
    {
        std::string inner = data;
        for (const Chunk &k : kids)
            inner += k.bytes();
        // The 6 is the header itself, two bytes of id and four of length. For percent(0xA040, 10)
        // the inner chunk is 6 + 2 = 8 bytes long and the outer one 6 + 8 = 14.
        return u16(id) + u32(static_cast<uint32_t>(inner.size() + 6)) + inner;
    }
};

inline Chunk colour(int id, int r, int g, int b)
{
    // The braces make a string of exactly three bytes, so a component of 0 is kept as a byte and
    // does not end the data.
    return {id, {}, {{0x0011, std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)}, {}}}};
}
inline Chunk percent(int id, int v)
{
    return {id, {}, {{0x0030, u16(v), {}}}};
}

// A material entry with every required chunk; texture: MAT_TEXMAP's file.
inline Chunk matentry(const std::string &name, int r, int g, int b, int transparency, const std::string &texture = "")
{
    Chunk m{0xAFFF, {}, {{0xA000, str(name), {}}, colour(0xA010, 1, 2, 3), colour(0xA020, r, g, b),
                         colour(0xA030, 7, 8, 9), percent(0xA040, 10), percent(0xA041, 11),
                         percent(0xA050, transparency), {0xA100, u16(3), {}}}};
    if (!texture.empty())
        m.kids.push_back({0xA200, {}, {{0x0030, u16(100), {}}, {0xA300, str(texture), {}}}});
    return m;
}

struct Group {
    std::string material;
    std::vector<int> faces;
};

struct Mesh {
    std::string name;
    std::vector<float> points;  // x, y, z
    std::vector<int> faces;     // a, b, c
    std::vector<Group> groups;
    std::vector<float> uv;      // u, v per point; empty: no TEX_VERTS
    std::vector<float> matrix;  // 12 floats; empty: none
    Chunk chunk() const
    {
        std::string p = u16(static_cast<int>(points.size() / 3));
        for (float f : points)
            p += f32(f);
        // Each face takes 8 bytes, three point indices and a flags word, after a 16-bit count. The
        // loop reads three entries at a time, so faces must hold a multiple of three. Groups
        // follow as kids because they come after the face records.
        Chunk fa{0x4120, u16(static_cast<int>(faces.size() / 3)), {}};
        for (size_t i = 0; i < faces.size(); i += 3)
            fa.data += u16(faces[i]) + u16(faces[i + 1]) + u16(faces[i + 2]) + u16(7);
        for (const Group &g : groups) {
            // These numbers index faces, not points.
            std::string d = str(g.material) + u16(static_cast<int>(g.faces.size()));
            for (int f : g.faces)
                d += u16(f);
            fa.kids.push_back({0x4130, d, {}});
        }
        // fa is copied here, so its records and groups have to be finished by now.
        Chunk tri{0x4100, {}, {{0x4110, p, {}}, fa}};
        if (!uv.empty()) {
            std::string t = u16(static_cast<int>(uv.size() / 2));
            for (float f : uv)
                t += f32(f);
            tri.kids.push_back({0x4140, t, {}});
        }
        if (!matrix.empty()) {
            std::string m;
            for (float f : matrix)
                m += f32(f);
            tri.kids.push_back({0x4160, m, {}});
        }
        return {0x4000, str(name), {tri}};
    }
};

// A cube of 8 points and 12 faces around (cx, cy, cz), half size h.
inline Mesh box(const std::string &name, float cx, float cy, float cz, float h)
{
    // Points 0 to 3 are the low z corners and 4 to 7 the high ones, in the same order round. Each
    // two consecutive faces make one side: 0 and 1 low z, 2 and 3 high z, then low y, high x, high
    // y and low x.
    Mesh m{name, {}, {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                      1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0}, {}, {}, {}};
    // For i = 5 this gives (cx + h, cy - h, cz + h).
    for (int i = 0; i < 8; i++) {
        m.points.push_back(cx + ((i == 1 || i == 2 || i == 5 || i == 6) ? h : -h));
        m.points.push_back(cy + ((i == 2 || i == 3 || i == 6 || i == 7) ? h : -h));
        m.points.push_back(cz + (i >= 4 ? h : -h));
    }
    return m;
}

inline Chunk light(const std::string &name, float x, float y, float z, float r, float g, float b, float outer)
{
    Chunk l{0x4600, floats({x, y, z}), {{0x0010, floats({r, g, b}), {}}}};
    // Zero or a negative value leaves the chunk out altogether, rather than writing a zero.
    if (outer > 0)
        l.kids.push_back({0x465A, f32(outer), {}});
    return {0x4000, str(name), {l}};
}

inline Chunk camera(const std::string &name, float x, float y, float z, float tx, float ty, float tz)
{
    return {0x4000, str(name), {{0x4700, floats({x, y, z, tx, ty, tz, 0, 35}), {}}}};
}

// The number of values depends on the track: three for a position, four for a rotation, one for a
// roll. track() writes however many it is given.
struct Key {
    int frame;
    std::vector<float> values;
};

// A track chunk: every key with spline flags 0, or with the tension bit
// when tension is set.
inline Chunk track(int id, const std::vector<Key> &keys, bool tension = false)
{
    // The header is 14 bytes, ending in the key count. A position key without tension adds 4 + 2 +
    // 12 = 18.
    std::string d = u16(0) + u32(0) + u32(0) + u32(static_cast<uint32_t>(keys.size()));
    for (const Key &k : keys) {
        d += u32(static_cast<uint32_t>(k.frame)) + u16(tension ? 1 : 0);
        // The flag bit announces this extra float, which must stand between the flags and the
        // values.
        if (tension)
            d += f32(0.5f);
        for (float f : k.values)
            d += f32(f);
    }
    return {id, d, {}};
}

inline Chunk nodehdr(const std::string &name, int parent)
{
    return {0xB010, str(name) + u16(0) + u16(0) + u16(parent), {}};
}

inline Chunk objectnode(const std::string &name, int id, int parent, const std::vector<float> &pivot,
                        const std::vector<Key> &position, const std::vector<Key> &rotation)
{
    // The pivot needs at least three entries, as they are read by index. The scale track is fixed
    // at one key of 1, 1, 1.
    return {0xB002, {},
            {{0xB030, u16(id), {}},
             nodehdr(name, parent),
             {0xB013, floats({pivot[0], pivot[1], pivot[2]}), {}},
             {0xB011, str(name), {}},
             track(0xB020, position),
             track(0xB021, rotation),
             track(0xB022, {{0, {1, 1, 1}}})}};
}

inline Chunk cameranode(const std::string &name, int id, const std::vector<Key> &position, const std::vector<Key> &roll)
{
    return {0xB003, {}, {{0xB030, u16(id), {}}, nodehdr(name, 0xFFFF), track(0xB020, position),
                         track(0xB023, {{0, {45}}}), track(0xB024, roll)}};
}

inline Chunk targetnode(const std::string &name, int id, const std::vector<Key> &position)
{
    return {0xB004, {}, {{0xB030, u16(id), {}}, nodehdr(name, 0xFFFF), track(0xB020, position)}};
}

inline Chunk kfdata(uint32_t length, std::vector<Chunk> nodes)
{
    Chunk kf{0xB000, {}, {{0xB00A, u16(5) + str("MAXSCENE") + u32(length), {}}}};
    for (Chunk &n : nodes)
        kf.kids.push_back(n);
    return kf;
}

// Release 1 and 2 files end after MDATA; release 3 adds the keyframer.
// magic 0xC23D lays out a project file.
inline std::string file(int version, const std::vector<Chunk> &mdata, const Chunk *kf = nullptr, int magic = 0x4D4D)
{
    Chunk m{0x3D3D, {}, {{0x3D3E, u32(3), {}}, {0x0100, f32(1), {}},
                         {0x2100, {}, {{0x0010, floats({0.2f, 0.4f, 0.6f}), {}}}}}};
    for (const Chunk &c : mdata)
        m.kids.push_back(c);
    Chunk top{magic, {}, {{0x0002, u32(static_cast<uint32_t>(version)), {}}, m}};
    // A null kf leaves the keyframer chunk out; otherwise it is copied in after the mesh data.
    if (kf != nullptr)
        top.kids.push_back(*kf);
    return top.bytes();
}

// The box of the tests: mapped, two groups and one face in none, and a
// second unmapped mesh whose groups name an unknown material after a known.
inline std::string boxfile(int version, int magic = 0x4D4D, const std::string &texture = "brick.png")
{
    Mesh a = box("Box01", 0, 0, 0, 1);
    for (int i = 0; i < 8; i++) {
        a.uv.push_back(0.5f);
        a.uv.push_back(0.25f);
    }
    // The groups take faces 0 to 10 of 12, so face 11 is the one left over. The names differ in
    // case from the materials "Red" and "Blue", so they match only when case is ignored.
    a.groups = {{"red", {0, 1, 2, 3, 4, 5}}, {"BLUE", {6, 7, 8, 9, 10}}};
    Mesh b = box("Box02", 5, 0, 0, 1);
    b.groups = {{"Blue", {0, 1}}, {"nosuch", {2, 3}}};
    std::vector<Chunk> mdata = {matentry("Unused", 0, 0, 0, 0), matentry("Red", 200, 10, 20, 30, texture),
                                matentry("Blue", 10, 20, 200, 0), a.chunk(), b.chunk(),
                                light("Lamp", 1, 2, 3, 1, 0.5f, 0.25f, 40)};
    if (version < 3)
        return file(version, mdata, nullptr, magic);
    // Only Box01 gets a node; Box02 and the lamp appear in the mesh data alone.
    const Chunk kf = kfdata(10, {objectnode("Box01", 0, 0xFFFF, {0, 0, 0}, {{0, {1, 2, 3}}}, {{0, {0, 0, 0, 1}}})});
    return file(version, mdata, &kf, magic);
}

} // namespace kq_test3ds

#endif
