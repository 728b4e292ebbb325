/*
 * Turns plain structs that describe a scene into the bytes of a SCEN chunk in the layout of a
 * given version number. scene writes the top-level chunks and calls object for each MODL, which
 * calls face, corner, vectors and keys for its arrays; these compare the version to pick a record
 * layout. Indices and ranges go out as given, without a check, so a test can also describe a tree
 * that does not hold together.
 */
#ifndef KQ_TESTSCNWRITER_H
#define KQ_TESTSCNWRITER_H

// SCEN trees as writers of older engine versions stored them: the record
// layouts, name forms and element sizes each version used, built byte by
// byte, so that the reader's conversions are tested against files it did
// not write itself.

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kq_math.h"
#include "kq_testfixtures.h"

// nbpoint and first are stored as they stand and not derived from the object's corners, so the
// test has to make them agree.
struct kq_testscnface {
    uint32_t flags = 0;
    int nbpoint = 3;
    int nbchannel = 1;
    // This and smoothinggroup reach the file only from version 6146 on.
    int effectchannel = 3;
    int smoothinggroup = 1;
    int shader[4] = {};
    uint8_t color[4][4] = {};
    int first = 0;
    int material[4] = {};
};

// colordst and the last two entries of u and v are stored only from version 5977 on; older layouts
// also turn u and v into integers.
struct kq_testscncorner {
    int point = 0;
    uint8_t color[4] = {};
    uint8_t colordst[4] = {};
    float u[4] = {};
    float v[4] = {};
};

// parent and children are written separately, and the scene's roots are a third list, so a sound
// hierarchy needs all three to agree.
struct kq_testscnobject {
    std::string name = "obj";
    uint32_t flags = 0;
    int parent = -1;
    std::vector<int> children;
    int collision = 0;
    int zmin = 0, zmax = 0;
    float pos[3] = {};
    float centre[3] = {};
    float radius = 1.0f;
    float box[3] = {1.0f, 1.0f, 1.0f};
    std::vector<kq_tvector3> points;
    std::vector<kq_tvector3> normals; // NPTS only when not empty
    std::vector<kq_testscnface> faces;
    std::vector<kq_testscncorner> corners;
    std::vector<kq_tquatern> keys; // QUAT only when not empty
    // MRPH stores this number as its count, not the size of morph.
    int nbmorph = 0;               // MRPH only when not 0
    std::vector<kq_tvector3> morph;
    std::vector<kq_tvector3> morphnormal; // MPHN only when not empty
    std::set<std::string> omit;           // tags left out of the MODL
};

struct kq_testscn {
    std::string name = "scene";
    // The level for the arrays of the objects and the camera, where 0 stores them raw. Names
    // ignore it and are packed by version.
    int pack = 0;
    uint32_t flags = 0;
    int nbmaxanim = 0, cameraspeed = 0, quaternspeed = 0, morphspeed = 0;
    std::vector<std::string> bitmaps; // whole BVLD chunks, one per material
    // Entry i follows bitmap i as its PMAT chunk. A shorter list leaves the later materials
    // without one, and surplus entries are not written.
    std::vector<std::array<int, 5>> properties;
    std::vector<kq_testscnobject> objects;
    std::vector<int> roots;
    std::vector<kq_tquatern> camera;
    std::set<std::string> omit; // tags left out of the SCEN
};

namespace kq_testscnwriter {

using namespace kq_chunkbytes;

// Passes on the float's bit pattern, not its value: 1.0f becomes 0x3f800000, where a plain cast
// would give 1.
inline std::string f32(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return le32(static_cast<int>(b));
}

// Below 6227 a name is a fixed field of 512 bytes. Later forms store the size, the packed size and
// the packed bytes; from 8530 on the packed size is wider and the level is 6 instead of 3. The
// size counts the closing zero, so "obj" gives 4.
inline std::string name(const std::string &text, int version)
{
    std::string z = text + std::string(1, '\0');
    if (version < 6227) {
        std::string b(512, '\0');
        // A text of up to 511 characters leaves the field at 512 bytes with at least one zero at
        // its end.
        b.replace(0, text.size(), text);
        return b;
    }
    if (version < 8530) {
        std::string p = packed(z, 3);
        return le16(static_cast<int>(z.size())) + le16(static_cast<int>(p.size())) + p;
    }
    std::string p = packed(z, 6);
    return le16(static_cast<int>(z.size())) + le32(static_cast<int>(p.size())) + p;
}

inline std::string data(const std::string &raw, int level)
{
    return level == 0 ? raw : packed(raw, level);
}

// The count stays in front of the packed part, so it can be read before anything is unpacked.
inline std::string counted(const char *tag, int count, const std::string &raw, int level)
{
    return chunk(tag, le32(count) + data(raw, level));
}

// Below 4945 a vector takes four floats (16 bytes) with the last one 0, afterwards three (12
// bytes).
inline std::string vectors(const std::vector<kq_tvector3> &v, int version)
{
    std::string b;
    for (const kq_tvector3 &p : v) {
        b += f32(p.x) + f32(p.y) + f32(p.z);
        if (version < 4945)
            b += f32(0.0f);
    }
    return b;
}

inline std::string keys(const std::vector<kq_tquatern> &k, int version)
{
    std::string b;
    for (const kq_tquatern &q : k) {
        b += f32(q.posx) + f32(q.posy) + f32(q.posz);
        // The extra float makes the old record 32 bytes instead of 28. A reader that does not skip
        // it takes -7 for q.x and shifts the rest of the rotation.
        if (version < 6246)
            b += f32(-7.0f); // the field the old record had here
        b += f32(q.x) + f32(q.y) + f32(q.z) + f32(q.w);
    }
    return b;
}

inline std::string bytes(const uint8_t *p, int n)
{
    return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
}

// The four layouts take 44, 68, 48 and 52 bytes, from the oldest to the newest.
inline std::string face(const kq_testscnface &f, int version)
{
    std::string b = le32(static_cast<int>(f.flags));
    // The test is for equality: any other number below 4948 gets the layout with four shaders,
    // colours and materials, even one smaller than 4096.
    if (version == 4096) {
        b += le32(0) + le32(f.nbchannel) + le32(f.shader[0]) + le32(f.shader[1]);
        // Eight bytes from color[0] run on into color[1], as the rows lie next to each other; the
        // later layouts take all 16 the same way.
        b += bytes(f.color[0], 8) + le32(f.nbpoint) + le32(f.first) + le32(f.material[0]) + le32(f.material[1]);
    } else if (version < 4948) {
        b += le32(0) + le32(f.nbchannel);
        for (int s : f.shader)
            b += le32(s);
        b += bytes(f.color[0], 16) + le32(f.nbpoint) + le32(f.first);
        for (int m : f.material)
            b += le32(m);
    } else if (version < 6146) {
        // nbchannel comes before nbpoint here. From 6146 on the order is reversed and nbchannel
        // shrinks to one byte. Shaders take one byte each in both, so values above 255 would be
        // cut.
        b += le16(f.nbchannel) + le16(f.nbpoint);
        for (int s : f.shader)
            b += static_cast<char>(s);
        b += bytes(f.color[0], 16) + le32(f.first);
        for (int m : f.material)
            b += le32(m);
    } else {
        b += le16(f.nbpoint) + static_cast<char>(f.nbchannel) + static_cast<char>(f.effectchannel);
        b += le16(f.smoothinggroup);
        for (int s : f.shader)
            b += static_cast<char>(s);
        // The two zero bytes move first from offset 30 to 32.
        b += bytes(f.color[0], 16) + le16(0) + le32(f.first);
        for (int m : f.material)
            b += le32(m);
    }
    return b;
}

// 16.16 fixed point, cut toward zero: 0.5 gives 32768 and 1.5 gives 98304. From 32768.0 on the
// result no longer fits an int.
inline int fixed(float f)
{
    return static_cast<int>(f * 65536.0f);
}

// The layouts take 28, 44, 28 and 44 bytes in order of age, so the record size alone does not tell
// them apart.
inline std::string corner(const kq_testscncorner &c, int version)
{
    std::string b = le32(c.point) + bytes(c.color, 4);
    if (version == 4096)
        return b + le32(0) + le32(fixed(c.u[0])) + le32(fixed(c.u[1])) + le32(fixed(c.v[0])) + le32(fixed(c.v[1]));
    if (version < 4948)
        return b + le32(0) + le32(fixed(c.u[0])) + le32(fixed(c.u[1])) + le32(0) + le32(0) + le32(fixed(c.v[0])) +
               le32(fixed(c.v[1])) + le32(0) + le32(0);
    // Here u and v are whole numbers and not fixed point: 256.0f is stored as 256 and 0.5f as 0.
    if (version < 5977)
        return b + le32(0) + le16(static_cast<int>(c.u[0])) + le16(static_cast<int>(c.u[1])) + le32(0) +
               le16(static_cast<int>(c.v[0])) + le16(static_cast<int>(c.v[1])) + le32(0);
    b += bytes(c.colordst, 4);
    for (float u : c.u)
        b += f32(u);
    for (float v : c.v)
        b += f32(v);
    return b;
}

// PACK precedes the arrays whose packing it gives and cannot be omitted. NPTS, QUAT, MRPH and MPHN
// depend only on their content, so naming them in omit has no effect.
inline std::string object(const kq_testscnobject &o, int version, int level)
{
    auto keep = [&o](const char *tag) { return o.omit.count(tag) == 0; };
    std::string m;
    if (keep("NAME"))
        m += chunk("NAME", name(o.name, version));
    m += chunk("PACK", le32(level));
    if (keep("FLAG"))
        m += chunk("FLAG", le32(static_cast<int>(o.flags)));
    if (keep("HIER")) {
        std::string h = le32(o.parent) + le32(static_cast<int>(o.children.size()));
        for (int c : o.children)
            h += le32(c);
        m += chunk("HIER", h);
    }
    if (keep("COLL"))
        m += chunk("COLL", le32(o.collision));
    // Below 8275 only zmax is stored and zmin is lost.
    if (keep("ZLIM"))
        m += chunk("ZLIM", version < 8275 ? le32(o.zmax) : le32(o.zmin) + le32(o.zmax));
    if (keep("BARI"))
        m += chunk("BARI", f32(o.pos[0]) + f32(o.pos[1]) + f32(o.pos[2]));
    if (keep("CENT"))
        m += chunk("CENT", f32(o.centre[0]) + f32(o.centre[1]) + f32(o.centre[2]));
    if (keep("SPHE"))
        m += chunk("SPHE", version < 6231 ? f32(o.radius)
                                          : f32(o.radius) + f32(o.box[0]) + f32(o.box[1]) + f32(o.box[2]));
    if (keep("VERT"))
        m += counted("VERT", static_cast<int>(o.points.size()), vectors(o.points, version), level);
    if (!o.normals.empty())
        m += counted("NPTS", static_cast<int>(o.normals.size()), vectors(o.normals, version), level);
    if (keep("FACE")) {
        std::string f;
        for (const kq_testscnface &x : o.faces)
            f += face(x, version);
        m += counted("FACE", static_cast<int>(o.faces.size()), f, level);
    }
    if (keep("PFCS")) {
        std::string c;
        for (const kq_testscncorner &x : o.corners)
            c += corner(x, version);
        m += counted("PFCS", static_cast<int>(o.corners.size()), c, level);
    }
    if (!o.keys.empty())
        m += counted("QUAT", static_cast<int>(o.keys.size()), keys(o.keys, version), level);
    if (o.nbmorph != 0)
        m += counted("MRPH", o.nbmorph, vectors(o.morph, version), level);
    // Unlike the other arrays, this one carries no count of its own.
    if (!o.morphnormal.empty())
        m += chunk("MPHN", data(vectors(o.morphnormal, version), level));
    return chunk("MODL", m);
}

// The whole SCEN chunk as a writer of that version stored it (no OTRE and
// no GEOM: neither existed in the oldest files).
inline std::string scene(const kq_testscn &s, int version)
{
    auto keep = [&s](const char *tag) { return s.omit.count(tag) == 0; };
    std::string b;
    if (keep("VERS"))
        b += chunk("VERS", le32(version));
    if (keep("NAME"))
        b += chunk("NAME", name(s.name, version));
    // Omitting the tag does not change the packing: the arrays still use s.pack, and each object
    // repeats the level in its own PACK.
    if (keep("PACK"))
        b += chunk("PACK", le32(s.pack));
    b += chunk("FLAG", le32(static_cast<int>(s.flags)));
    if (keep("NANI"))
        b += chunk("NANI", le32(s.nbmaxanim));
    if (keep("CAMS"))
        b += chunk("CAMS", le32(s.cameraspeed));
    if (keep("QUTS"))
        b += chunk("QUTS", le32(s.quaternspeed));
    if (keep("MPHS"))
        b += chunk("MPHS", le32(s.morphspeed));
    if (!s.bitmaps.empty()) {
        std::string m = le32(static_cast<int>(s.bitmaps.size()));
        for (size_t i = 0; i < s.bitmaps.size(); i++) {
            // The bitmap is already a complete chunk and goes in unchanged. The count at the start
            // of MATE is that of the bitmaps; the PMAT chunks between them are not included.
            m += s.bitmaps[i];
            if (i < s.properties.size()) {
                // Below 4870 one more number stands before the five, which makes the chunk's
                // content 24 bytes instead of 20.
                std::string p = version < 4870 ? le32(99) : std::string();
                for (int v : s.properties[i])
                    p += le32(v);
                m += chunk("PMAT", p);
            }
        }
        b += chunk("MATE", m);
    }
    if (keep("OBJE")) {
        std::string o = le32(static_cast<int>(s.objects.size()));
        for (const kq_testscnobject &x : s.objects)
            o += object(x, version, s.pack);
        b += chunk("OBJE", o);
    }
    // At this level HIER is a count and the root indices, without the parent that an object's HIER
    // starts with.
    if (keep("HIER")) {
        std::string h = le32(static_cast<int>(s.roots.size()));
        for (int r : s.roots)
            h += le32(r);
        b += chunk("HIER", h);
    }
    // Camera keys share the objects' key record, including the extra float below 6246.
    if (!s.camera.empty())
        b += counted("CANI", static_cast<int>(s.camera.size()), keys(s.camera, version), s.pack);
    return chunk("SCEN", b);
}

} // namespace kq_testscnwriter

#endif
