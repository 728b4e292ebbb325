// MilkShape MS3D files (version 4, little-endian, packed): meshes,
// materials and joint animation, with the engine's own import settings
// carried as key(value) lines in the comment blocks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_converter3d.h"
#include "kq_field.h"
#include "kq_fieldtexteditor.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_texteditor.h"

namespace {

constexpr int kq_ms3d_namesize = 32;
constexpr int kq_ms3d_texturesize = 128;
// The largest value a 16-bit count can hold. The exporter refuses a scene whose totals exceed it
// and cuts a joint's key count to it.
constexpr int kq_ms3d_maxcount = 65535;
// Frames past this many would only repeat the last key; an I32 from the
// file must not size the sampling.
constexpr int kq_ms3d_maxframe = 65535;
// The smallest stored size of an entry, which bounds a count by the bytes
// left in the file.
constexpr int kq_ms3d_vertexsize = 15, kq_ms3d_trianglesize = 70, kq_ms3d_groupsize = 36,
              kq_ms3d_materialsize = 361, kq_ms3d_jointsize = 93, kq_ms3d_keysize = 16;

// ---- reader document ----

struct kq_tms3dvertex {
    uint8_t flags;
    float x, y, z;
    int8_t bone;
    uint8_t refcount;
};
// The structs are filled field by field and never by a block copy, so their order and padding in
// memory need not match the file.
struct kq_tms3dtriangle {
    uint16_t flags;
    uint16_t index[3];
    float normal[9];
    // Stored as three s and then three t, so corner k has the coordinates s[k], t[k].
    float s[3], t[3];
    uint8_t smoothing, group;
};
struct kq_tms3dgroup {
    uint8_t flags;
    // One byte more than the file field, for the NUL that the reader's name() adds when all 32
    // characters are used.
    char name[kq_ms3d_namesize + 1];
    int32_t nbtriangle;
    uint16_t *triangle;
    // Signed: a negative value, or one past the material list, gives the group's faces an empty
    // material name.
    int8_t material;
};
struct kq_tms3dmaterial {
    char name[kq_ms3d_namesize + 1];
    float ambient[4], diffuse[4], specular[4], emissive[4];
    float shininess, transparency;
    int8_t mode;
    char texture[kq_ms3d_texturesize + 1], alphamap[kq_ms3d_texturesize + 1];
};
// One key of a rotation or a position list. The time is in seconds, since multiplying it by the
// frame rate gives the frame.
struct kq_tms3dkey {
    float time, v[3];
};
// A joint becomes an object of its own in the record. The parent is held by name rather than by
// index, and the two key lists are separate arrays that may differ in length.
struct kq_tms3djoint {
    uint8_t flags;
    char name[kq_ms3d_namesize + 1], parent[kq_ms3d_namesize + 1];
    float rotation[3], position[3];
    int32_t nbrotation, nbposition;
    kq_tms3dkey *rotationkey, *positionkey;
};
// The index names the group, material or joint that the text belongs to. It is 0 for the model
// comment, which stores none.
struct kq_tms3dcomment {
    int32_t index, length;
    char *text;
};
// Extra bone bindings, one entry for each vertex in vertex order. A bone outside the joint list is
// skipped on import.
struct kq_tms3dextra {
    int8_t bone[3];
    uint8_t weight[3];
    int32_t extra;
};
// The order is that of the lists in the file: readfile loops over these values while reading, so
// reordering them would attach comments to the wrong kind of entry.
enum { kq_ms3d_groupcomment, kq_ms3d_materialcomment, kq_ms3d_jointcomment, kq_ms3d_nbcommentlist };

// Starts zeroed, and readfile may return before the later sections, so a section that was not
// reached has count 0 and null pointers. The arrays live in the memory pool current during reading
// and are not freed one by one.
struct kq_tms3dfile {
    char id[10];
    int32_t version;
    int32_t nbvertex, nbtriangle, nbgroup, nbmaterial, nbjoint;
    kq_tms3dvertex *vertex;
    kq_tms3dtriangle *triangle;
    kq_tms3dgroup *group;
    kq_tms3dmaterial *material;
    kq_tms3djoint *joint;
    float fps, currenttime;
    int32_t totalframes;
    int32_t commentsubversion;
    int32_t nbcomment[kq_ms3d_nbcommentlist];
    kq_tms3dcomment *comment[kq_ms3d_nbcommentlist];
    int32_t nbmodelcomment;
    kq_tms3dcomment *modelcomment;
    int32_t extrasubversion; // 0 when the file has none read
    kq_tms3dextra *extra;    // nbvertex entries when read
    int32_t jointextrasubversion, modelextrasubversion;
    float jointsize, alpharef;
    int32_t transparencymode;
};

// A cursor over the file's bytes: what lies past the end reads as 0.
struct kq_tms3dreader {
    const uint8_t *data;
    // at never passes size, because get() advances by the bytes it really copied; left() therefore
    // never goes negative.
    int size, at;
    int left() const { return size - at; }
    // Copies what is left and zeroes the remainder, so the output is fully set even at the end of
    // the file. With 2 bytes left, a request for 4 copies 2, clears 2 and leaves the cursor at the
    // end.
    void get(void *out, int n)
    {
        const int have = n < left() ? n : left();
        if (have > 0)
            std::memcpy(out, data + at, static_cast<size_t>(have));
        if (have < n)
            std::memset(static_cast<uint8_t *>(out) + (have > 0 ? have : 0), 0,
                        static_cast<size_t>(n - (have > 0 ? have : 0)));
        at += have > 0 ? have : 0;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        get(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2];
        get(b, 2);
        // Putting the value together from bytes gives the same result whatever the byte order of
        // the machine.
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    int32_t i32()
    {
        uint8_t b[4];
        get(b, 4);
        // Each byte is widened to unsigned before the shift, since a top byte of 128 or more
        // shifted by 24 would not fit a signed int.
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    float f32()
    {
        const uint32_t u = static_cast<uint32_t>(i32());
        float f;
        // The bit pattern is copied rather than read through a cast pointer, which would break the
        // aliasing rules.
        std::memcpy(&f, &u, 4);
        return f;
    }
    // The buffer must hold n + 1 bytes: the file may fill all n of them without a NUL.
    void name(char *out, int n)
    {
        get(out, n);
        out[n] = 0;
    }
    // A count no larger than the entries the bytes left could begin.
    int32_t bound(int64_t count, int entrysize) const
    {
        // Rounded up, so an entry cut off by the end of the file still counts and its missing
        // fields read as 0. With 31 bytes left and 15-byte vertices, (31 + 14) / 15 = 3, so a
        // stored count of 65535 becomes 3.
        const int64_t most = (static_cast<int64_t>(left()) + entrysize - 1) / entrysize;
        return static_cast<int32_t>(count < 0 ? 0 : (count < most ? count : most));
    }
};

// A zeroed array from the current pool, or null for a count of 0. Loops over such a count never
// touch the pointer.
template <typename T> T *cells(int n)
{
    return n > 0 ? static_cast<T *>(kq_memsecure_clearalloc(static_cast<int>(sizeof(T)) * n)) : nullptr;
}

// Reads exactly n keys of four floats each; the caller has already bounded n by the bytes left.
void readkeys(kq_tms3dreader &r, kq_tms3dkey *key, int n)
{
    for (int i = 0; i < n; i++) {
        key[i].time = r.f32();
        for (float &v : key[i].v)
            v = r.f32();
    }
}

// Reads one comment list. Entries of the group, material and joint lists have an index ahead of
// the length, while those of the model list have the length alone, hence the smallest entry of 8
// or 4 bytes.
void readcomments(kq_tms3dreader &r, int32_t &count, kq_tms3dcomment *&list, bool indexed)
{
    count = r.bound(r.i32(), indexed ? 8 : 4);
    list = cells<kq_tms3dcomment>(count);
    for (int i = 0; i < count; i++) {
        kq_tms3dcomment &c = list[i];
        c.index = indexed ? r.i32() : 0;
        // A negative length becomes 0 and one that runs past the end is cut to the bytes left, so
        // neither can size the allocation below.
        c.length = r.bound(r.i32(), 1);
        // The spare byte stays 0, so the text ends in a NUL even though the file stores none.
        c.text = cells<char>(c.length + 1);
        r.get(c.text, c.length);
    }
}

// Every section in file order, into the current pool.
void readfile(kq_tms3dreader &r, kq_tms3dfile &f)
{
    r.get(f.id, 10);
    f.version = r.i32();
    // The count is read as an argument, before bound() looks at the cursor, so the limit is taken
    // from the bytes that follow the count.
    f.nbvertex = r.bound(r.u16(), kq_ms3d_vertexsize);
    f.vertex = cells<kq_tms3dvertex>(f.nbvertex);
    for (int i = 0; i < f.nbvertex; i++) {
        kq_tms3dvertex &v = f.vertex[i];
        v.flags = r.u8();
        v.x = r.f32();
        v.y = r.f32();
        v.z = r.f32();
        v.bone = static_cast<int8_t>(r.u8());
        v.refcount = r.u8();
    }
    f.nbtriangle = r.bound(r.u16(), kq_ms3d_trianglesize);
    f.triangle = cells<kq_tms3dtriangle>(f.nbtriangle);
    for (int i = 0; i < f.nbtriangle; i++) {
        kq_tms3dtriangle &t = f.triangle[i];
        t.flags = r.u16();
        for (uint16_t &k : t.index)
            k = r.u16();
        for (float &n : t.normal)
            n = r.f32();
        for (float &s : t.s)
            s = r.f32();
        for (float &v : t.t)
            v = r.f32();
        t.smoothing = r.u8();
        t.group = r.u8();
    }
    f.nbgroup = r.bound(r.u16(), kq_ms3d_groupsize);
    f.group = cells<kq_tms3dgroup>(f.nbgroup);
    for (int i = 0; i < f.nbgroup; i++) {
        kq_tms3dgroup &g = f.group[i];
        g.flags = r.u8();
        r.name(g.name, kq_ms3d_namesize);
        // Indices are 2 bytes each. This list varies in length and has to be consumed in full, or
        // the material byte and the groups after it would be read from the wrong place.
        g.nbtriangle = r.bound(r.u16(), 2);
        g.triangle = cells<uint16_t>(g.nbtriangle);
        for (int k = 0; k < g.nbtriangle; k++)
            g.triangle[k] = r.u16();
        g.material = static_cast<int8_t>(r.u8());
    }
    f.nbmaterial = r.bound(r.u16(), kq_ms3d_materialsize);
    f.material = cells<kq_tms3dmaterial>(f.nbmaterial);
    for (int i = 0; i < f.nbmaterial; i++) {
        kq_tms3dmaterial &m = f.material[i];
        r.name(m.name, kq_ms3d_namesize);
        // The four colours lie one after another in this order, each as four floats.
        for (float *c : {m.ambient, m.diffuse, m.specular, m.emissive})
            for (int k = 0; k < 4; k++)
                c[k] = r.f32();
        m.shininess = r.f32();
        m.transparency = r.f32();
        m.mode = static_cast<int8_t>(r.u8());
        r.name(m.texture, kq_ms3d_texturesize);
        r.name(m.alphamap, kq_ms3d_texturesize);
    }
    f.fps = r.f32();
    f.currenttime = r.f32();
    f.totalframes = r.i32();
    f.nbjoint = r.bound(r.u16(), kq_ms3d_jointsize);
    f.joint = cells<kq_tms3djoint>(f.nbjoint);
    for (int i = 0; i < f.nbjoint; i++) {
        kq_tms3djoint &j = f.joint[i];
        j.flags = r.u8();
        r.name(j.name, kq_ms3d_namesize);
        r.name(j.parent, kq_ms3d_namesize);
        for (float &v : j.rotation)
            v = r.f32();
        for (float &v : j.position)
            v = r.f32();
        // Both counts come before both key lists, so they are read together. Each is bounded only
        // when its own list is next: the position count is checked after the rotation keys are
        // consumed, against what is then left.
        const int nbrotation = r.u16();
        const int nbposition = r.u16();
        j.nbrotation = r.bound(nbrotation, kq_ms3d_keysize);
        j.rotationkey = cells<kq_tms3dkey>(j.nbrotation);
        readkeys(r, j.rotationkey, j.nbrotation);
        j.nbposition = r.bound(nbposition, kq_ms3d_keysize);
        j.positionkey = cells<kq_tms3dkey>(j.nbposition);
        readkeys(r, j.positionkey, j.nbposition);
    }
    // Each later block is introduced by its sub-version; one not known
    // here leaves no way to find what follows.
    f.commentsubversion = r.i32();
    if (f.commentsubversion != 1)
        return;
    for (int l = 0; l < kq_ms3d_nbcommentlist; l++)
        readcomments(r, f.nbcomment[l], f.comment[l], true);
    readcomments(r, f.nbmodelcomment, f.modelcomment, false);
    // At the end of the file this reads 0, which is neither known value, so a file that stops
    // after its comments leaves the extra list null.
    const int32_t sub = r.i32();
    if (sub != 1 && sub != 2)
        return;
    f.extrasubversion = sub;
    f.extra = cells<kq_tms3dextra>(f.nbvertex);
    for (int i = 0; i < f.nbvertex; i++) {
        kq_tms3dextra &e = f.extra[i];
        for (int8_t &b : e.bone)
            b = static_cast<int8_t>(r.u8());
        for (uint8_t &w : e.weight)
            w = r.u8();
        // The trailing word exists in sub-version 2 alone. Reading it for sub-version 1 would
        // shift each later vertex by 4 bytes.
        e.extra = sub == 2 ? r.i32() : 0;
    }
    f.jointextrasubversion = r.i32();
    if (f.jointextrasubversion != 1)
        return;
    // Three floats per joint are read and dropped, to bring the cursor to the model block after
    // them.
    for (int i = 0; i < f.nbjoint; i++)
        for (int k = 0; k < 3; k++)
            r.f32();
    f.modelextrasubversion = r.i32();
    if (f.modelextrasubversion != 1)
        return;
    f.jointsize = r.f32();
    f.transparencymode = r.i32();
    f.alpharef = r.f32();
}

// ---- settings from the comments ----

bool has(kq_tfield *field, const char *key)
{
    // A negative index means the key is absent. apply() needs this test because a key present with
    // the value 0 must still reach its setter.
    return kq_field_getkeyindex(field, key) >= 0;
}

// Passes -1 where other calls give a component number, for keys that hold a single value.
int whole(kq_tfield *field, const char *key)
{
    return kq_field_getnamedkeyint(field, key, -1);
}

// Gives a scene setter the one signature the tables store: the int converts to whatever parameter
// type F takes. A setter that already has that signature can be listed directly, as in the
// material and object tables.
template <auto F> void setint(kq_timporter3d *record, int value)
{
    F(record, value);
}

// Binds a key of a comment to the setter that receives its value. A key without a row is ignored
// by apply().
struct kq_tms3dkeyrow {
    const char *key;
    void (*set)(kq_timporter3d *record, int value);
};

// The setters run in the order of the rows, whatever the order of the lines in the comment.
constexpr kq_tms3dkeyrow kq_ms3d_scenerows[] = {
    {"optimizationlevel", setint<kq_importer3d_scenesetoptimizationlevel>},
    {"snap", setint<kq_importer3d_scenesetsnap>},
    {"welding", setint<kq_importer3d_scenesetwelding>},
    {"ngonify", setint<kq_importer3d_scenesetngonify>},
    {"octree", setint<kq_importer3d_scenesetoctree>},
    {"weldingsize", setint<kq_importer3d_scenesetweldingsize>},
    {"xyzcenter", setint<kq_importer3d_scenesetxyzcenter>},
    {"ycenter", setint<kq_importer3d_scenesetycenter>},
    {"pivotcenter", setint<kq_importer3d_scenesetpivotcenter>},
    {"texturecompression", setint<kq_importer3d_scenesettexturecompression>},
    {"lightraytracing", setint<kq_importer3d_scenesetlightraytracing>},
    {"lightradiosity", setint<kq_importer3d_scenesetlightradiosity>},
    {"fastradiosity", setint<kq_importer3d_scenesetfastradiosity>},
    {"radiosityiteration", setint<kq_importer3d_scenesetradiosityiteration>},
    {"radiosityradius", setint<kq_importer3d_scenesetradiosityradius>},
    {"radiosityattenuation", setint<kq_importer3d_scenesetradiosityattenuation>},
    {"lightmap", setint<kq_importer3d_scenesetlightmap>},
    {"lighttesselate", setint<kq_importer3d_scenesetlighttesselate>},
    {"scale", setint<kq_importer3d_scenesetscale>},
    {"cameraspeed", setint<kq_importer3d_scenesetcameraspeed>},
    {"quaternspeed", setint<kq_importer3d_scenesetquaternspeed>},
    {"morphspeed", setint<kq_importer3d_scenesetmorphspeed>},
};
// After the ambient light.
constexpr kq_tms3dkeyrow kq_ms3d_scenerowslate[] = {
    {"releaselight", setint<kq_importer3d_scenesetreleaselight>},
    {"smoothlight", setint<kq_importer3d_scenesetsmoothlight>},
    {"forcenormal", setint<kq_importer3d_scenesetforcenormal>},
    {"preserveemptyobject", setint<kq_importer3d_scenesetpreserveemptyobject>},
    {"releasefirstframe", setint<kq_importer3d_scenesetreleasefirstframe>},
    {"crunch", setint<kq_importer3d_scenesetcrunch>},
};

// A material comment can also hold object settings, so "objdynamic" goes to the object flag and
// "dynamic" to the material's own. In the object table below, "dynamic" means the object flag.
constexpr kq_tms3dkeyrow kq_ms3d_materialrows[] = {
    {"collisionid", kq_importer3d_materialsetcollisionid},
    {"hidden", kq_importer3d_materialsethidden},
    {"lod", kq_importer3d_materialsetlod},
    {"objdynamic", kq_importer3d_materialsetobjdynamic},
    {"zlimitmin", kq_importer3d_materialsetzlimitmin},
    {"zlimitmax", kq_importer3d_materialsetzlimitmax},
    {"twosided", kq_importer3d_materialsettwosided},
    {"effectchannel", kq_importer3d_materialseteffectchannel},
    {"smoothinggroup", kq_importer3d_materialsetsmoothinggroup},
    {"smoothlight", kq_importer3d_materialsetsmoothlight},
    {"simplelight", kq_importer3d_materialsetsimplelight},
    {"sprite", kq_importer3d_materialsetsprite},
    {"flatlight", kq_importer3d_materialsetflatlight},
    {"facemap", kq_importer3d_materialsetfacemap},
    {"cubemap", kq_importer3d_materialsetcubemap},
    {"spheremap", kq_importer3d_materialsetspheremap},
    {"forcenormal", kq_importer3d_materialsetforcenormal},
    {"envlight", kq_importer3d_materialsetenvlight},
    {"envmap", kq_importer3d_materialsetenvmap},
    {"refmap", kq_importer3d_materialsetrefmap},
    {"absmap", kq_importer3d_materialsetabsmap},
    {"embossbumpmap", kq_importer3d_materialsetembossbumpmap},
    {"mipmap", kq_importer3d_materialsetmipmap},
    {"filtering", kq_importer3d_materialsetfiltering},
    {"compression", kq_importer3d_materialsetcompression},
    {"dynamic", kq_importer3d_materialsetdynamic},
};
// Stops the build when a row is added or lost without this count being changed with it.
static_assert(std::size(kq_ms3d_materialrows) == 26);

// Serves both groups and joints, since each of them becomes an object. The exporter also writes a
// "parent" line, which has no row here: filljoint takes the parent from the joint's own field.
constexpr kq_tms3dkeyrow kq_ms3d_objectrows[] = {
    {"collisionid", kq_importer3d_objsetcollisionid},
    {"empty", kq_importer3d_objsetempty},
    {"hidden", kq_importer3d_objsethidden},
    {"lod", kq_importer3d_objsetlod},
    {"dynamic", kq_importer3d_objsetdynamic},
    {"zlimitmin", kq_importer3d_objsetzlimitmin},
    {"zlimitmax", kq_importer3d_objsetzlimitmax},
    {"explode", kq_importer3d_objsetexplode},
    {"twosided", kq_importer3d_objsettwosided},
    {"effectchannel", kq_importer3d_objseteffectchannel},
    {"smoothlight", kq_importer3d_objsetsmoothlight},
    {"simplelight", kq_importer3d_objsetsimplelight},
    {"sprite", kq_importer3d_objsetsprite},
    {"flatlight", kq_importer3d_objsetflatlight},
    {"facemap", kq_importer3d_objsetfacemap},
    {"cubemap", kq_importer3d_objsetcubemap},
    {"spheremap", kq_importer3d_objsetspheremap},
    {"forcenormal", kq_importer3d_objsetforcenormal},
    {"envlight", kq_importer3d_objsetenvlight},
    {"envmap", kq_importer3d_objsetenvmap},
    {"refmap", kq_importer3d_objsetrefmap},
    {"absmap", kq_importer3d_objsetabsmap},
    {"embossbumpmap", kq_importer3d_objsetembossbumpmap},
};
static_assert(std::size(kq_ms3d_objectrows) == 23);

// Only the keys present: a missing key keeps what the record has rather
// than turning the setting to 0.
template <size_t N> void apply(kq_timporter3d *record, kq_tfield *field, const kq_tms3dkeyrow (&rows)[N])
{
    for (const kq_tms3dkeyrow &row : rows)
        if (has(field, row.key))
            row.set(record, whole(field, row.key));
}

// Applies the scene settings of a model comment. Table rows cover single values; the two paths and
// the three-part ambient light are handled by hand between them.
void applyscene(kq_timporter3d *record, const kq_tms3dcomment &comment)
{
    kq_tfield *field = kq_converter3d_ms3dcommenttofield(comment.text, comment.length);
    // A comment without keys sets the scale to 1000. A comment that has keys but no "scale" leaves
    // the record's scale as it was, and so does a file with no model comment, for which this
    // function is not called.
    if (field == nullptr) {
        kq_importer3d_scenesetscale(record, 1000);
        return;
    }
    // Paths from file content: the conversion checks them before writing.
    if (has(field, "targetfile")) {
        kq_importer3d_scenesettargetfile(record, kq_field_getnamedkeyvalue(field, "targetfile"));
        record->targetfilecontent = 1;
    }
    if (has(field, "targetworld3dfile")) {
        kq_importer3d_scenesettargetworld3dfile(record, kq_field_getnamedkeyvalue(field, "targetworld3dfile"));
        record->targetworld3dfilecontent = 1;
    }
    apply(record, field, kq_ms3d_scenerows);
    // Three components go to one setter, which the single-value rows cannot express.
    if (has(field, "ambientlight"))
        kq_importer3d_scenesetambientlight(record, kq_field_getnamedkeyint(field, "ambientlight", 0),
                                           kq_field_getnamedkeyint(field, "ambientlight", 1),
                                           kq_field_getnamedkeyint(field, "ambientlight", 2));
    apply(record, field, kq_ms3d_scenerowslate);
    kq_field_free(field);
}

// The field of the comment in the list that carries the index; null when
// none does or it has no keys.
kq_tfield *commentfield(const kq_tms3dfile &f, int list, int index)
{
    // The first entry with the index decides, even if it yields no keys; later duplicates are not
    // tried. The caller owns the field returned and must free it.
    for (int i = 0; i < f.nbcomment[list]; i++)
        if (f.comment[list][i].index == index)
            return kq_converter3d_ms3dcommenttofield(f.comment[list][i].text, f.comment[list][i].length);
    return nullptr;
}

// A float from the file as an int without overflow.
int toint(float v)
{
    // 2 to the power 30, which a float holds exactly. The largest int would round up to 2 to the
    // power 31 as a float, and converting that back would overflow.
    constexpr float most = 1073741824.0f;
    // Written as a negated test so that NaN, for which each comparison is false, also enters here
    // and becomes 0. Other values at or below the limit are held at it.
    if (!(v > -most))
        return std::isnan(v) ? 0 : -static_cast<int>(most);
    // The conversion cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return v < most ? static_cast<int>(v) : static_cast<int>(most);
}

// Turns a missing value into an empty string. Otherwise the result points to what the field
// returned, so it must be used before the field is freed.
const char *text(kq_tfield *field, const char *key)
{
    const char *v = kq_field_getnamedkeyvalue(field, key);
    return v != nullptr ? v : "";
}

// The setters take no material index and act on the record's current material, so the insert comes
// first. Settings from the comment follow, then the base channel, then up to three further
// channels.
void fillmaterial(kq_timporter3d *record, const kq_tms3dfile &f, int index)
{
    const kq_tms3dmaterial &m = f.material[index];
    kq_importer3d_materialinsert(record, m.name);
    kq_tfield *field = commentfield(f, kq_ms3d_materialcomment, index);
    if (field != nullptr) {
        apply(record, field, kq_ms3d_materialrows);
        using kq_tanim = void (*)(kq_timporter3d *, int, int, int);
        // These keys have four components, the first of which is a switch. animblock(1,256,0,0)
        // calls its setter with 256, 0, 0, while the exporter's animblock(0,256,0,0) calls
        // nothing.
        const struct {
            const char *key;
            kq_tanim set;
        } anims[] = {{"animblock", kq_importer3d_materialsetanimblock},
                     {"animscroll", kq_importer3d_materialsetanimscroll},
                     {"animwave", kq_importer3d_materialsetanimwave},
                     {"animtexture", kq_importer3d_materialsetanimtexture}};
        // Component 0 is the switch: the setters raise their flag whatever
        // the values.
        for (const auto &a : anims)
            if (has(field, a.key) && kq_field_getnamedkeyint(field, a.key, 0) != 0)
                a.set(record, kq_field_getnamedkeyint(field, a.key, 1), kq_field_getnamedkeyint(field, a.key, 2),
                      kq_field_getnamedkeyint(field, a.key, 3));
    }
    // The base channel comes from the material itself, so it exists without a comment too. The
    // fourth diffuse component goes first, ahead of the other three, and 1.0 scales to 256. toint
    // keeps odd floats from overflowing.
    kq_importer3d_materialinsertchannel(record, nullptr, m.texture, m.name, toint(256.0f * m.diffuse[3]),
                                        toint(256.0f * m.diffuse[0]), toint(256.0f * m.diffuse[1]),
                                        toint(256.0f * m.diffuse[2]));
    // With no field there are no further channels and nothing to free.
    if (field == nullptr)
        return;
    // Keys are built from the channel number, as in channel1_enabled, channel1_texture,
    // channel1_shader and channel1_color. A channel whose enabled value is 0 is left out.
    for (int c = 1; c <= 3; c++) {
        const std::string n = "channel" + std::to_string(c);
        if (whole(field, (n + "_enabled").c_str()) == 0)
            continue;
        const std::string color = n + "_color";
        // Color components 0 to 3 go into the slots where the base channel passes diffuse 3, 0, 1
        // and 2, so the comment lists its fourth-component value first.
        kq_importer3d_materialinsertchannel(record, nullptr, text(field, (n + "_texture").c_str()),
                                            text(field, (n + "_shader").c_str()),
                                            kq_field_getnamedkeyint(field, color.c_str(), 0),
                                            kq_field_getnamedkeyint(field, color.c_str(), 1),
                                            kq_field_getnamedkeyint(field, color.c_str(), 2),
                                            kq_field_getnamedkeyint(field, color.c_str(), 3));
    }
    // Released after the last channel, because the texture and shader strings passed above come
    // from this field.
    kq_field_free(field);
}

// Applies object settings to the object just inserted, so it must directly follow that insert. The
// list argument chooses between group and joint comments, which count their indices separately.
void applyobject(kq_timporter3d *record, const kq_tms3dfile &f, int list, int index)
{
    kq_tfield *field = commentfield(f, list, index);
    if (field == nullptr)
        return;
    apply(record, field, kq_ms3d_objectrows);
    kq_field_free(field);
}

// The frame of a key time; times far outside any frame list stay in range.
int frameof(float time, float fps)
{
    // Cuts down to a whole frame: 0.55 seconds at 10 frames per second gives 5. keytime relies on
    // this same rounding when it writes keys.
    return toint(time * fps);
}

// One channel of a key list sampled over the frames; rest when the list is
// empty.
void sample(const kq_tms3dkey *key, int n, int component, float fps, int frames, float rest, std::vector<float> &out)
{
    // Requires frames to be positive, which filljoint checks: a negative value would turn into a
    // huge size here. Filling with rest first means an empty key list already has its answer.
    out.assign(static_cast<size_t>(frames), rest);
    if (n <= 0)
        return;
    // The spline takes its keys as two parallel arrays, frames and values, so one component is
    // pulled out of the keys for each call.
    std::vector<int> at(static_cast<size_t>(n));
    std::vector<float> value(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        at[static_cast<size_t>(i)] = frameof(key[i].time, fps);
        value[static_cast<size_t>(i)] = key[i].v[component];
    }
    // Receives the n keys and writes one value for each frame into out, which already has its full
    // size.
    kq_math_getspline(n, at.data(), value.data(), frames, out.data());
}

// Turns a joint into an object with one position and rotation for each frame. The keys in the file
// may be sparse and differ between the two lists, so both are resampled to the same frames first.
void filljoint(kq_timporter3d *record, const kq_tms3dfile &f, int index)
{
    const kq_tms3djoint &j = f.joint[index];
    // x and y change sign and z stays, the same conversion as for vertices and the one the
    // exporter applies in reverse. Two flipped axes make a half turn about z rather than a mirror
    // image, so the winding of faces is kept.
    kq_importer3d_objinsert(record, j.name, -j.position[0], -j.position[1], j.position[2]);
    kq_importer3d_objsetparent(record, j.parent);
    applyobject(record, f, kq_ms3d_jointcomment, index);
    // A total of 0 or less leaves a still object with no animation entries.
    const int frames = f.totalframes < kq_ms3d_maxframe ? f.totalframes : kq_ms3d_maxframe;
    if (frames <= 0)
        return;
    // Without a speed the keys were written at tenths of a second, as the
    // exporter does; at 0 every key would fall on frame 0.
    const float fps = f.fps > 0 ? f.fps : 10.0f;
    // Channels 0 to 2 are the position and 3 to 5 the rotation in radians. Without position keys
    // the joint's own position is held through all frames; without rotation keys the angles are 0.
    std::vector<float> channel[6];
    for (int k = 0; k < 3; k++) {
        sample(j.positionkey, j.nbposition, k, fps, frames, j.position[k], channel[k]);
        sample(j.rotationkey, j.nbrotation, k, fps, frames, 0.0f, channel[3 + k]);
    }
    // The position gets the same sign change as the object's insert above. The angles keep their
    // signs and are converted from radians to the engine's unit.
    for (size_t i = 0; i < static_cast<size_t>(frames); i++)
        kq_importer3d_objinsertanimangle(record, -channel[0][i], -channel[1][i], channel[2][i],
                                         kq_math_radtoang(channel[3][i]), kq_math_radtoang(channel[4][i]),
                                         kq_math_radtoang(channel[5][i]));
}

// The triangles of a group; false when the import ends after it.
bool fillgroup(kq_timporter3d *record, const kq_tms3dfile &f, int index)
{
    const kq_tms3dgroup &g = f.group[index];
    // A group has no position of its own in the file, so its object sits at the origin and the
    // vertices keep their stored coordinates apart from the axis change.
    kq_importer3d_objinsert(record, g.name, 0, 0, 0);
    applyobject(record, f, kq_ms3d_groupcomment, index);
    // The whole vertex list goes into each group's object, not just the vertices it uses. The
    // indices in the triangles refer to the full list and so can be passed on without remapping.
    for (int i = 0; i < f.nbvertex; i++) {
        const kq_tms3dvertex &v = f.vertex[i];
        kq_importer3d_vertexinsert(record, -v.x, -v.y, v.z);
        if (f.extra == nullptr)
            continue;
        const kq_tms3dextra &e = f.extra[i];
        // Up to three bindings per vertex. The record knows joints by name, so the index is
        // checked against the joint list before it is used to fetch one.
        for (int k = 0; k < 3; k++)
            if (e.bone[k] >= 0 && e.bone[k] < f.nbjoint)
                kq_importer3d_vertexweight(record, f.extrasubversion == 1 ? 255 * e.weight[k] : e.weight[k],
                                           f.joint[e.bone[k]].name);
    }
    // A material number outside the list gives an empty name rather than a read past the array.
    const auto materialof = [&](const kq_tms3dgroup &of) {
        return of.material >= 0 && of.material < f.nbmaterial ? f.material[of.material].name : "";
    };
    const auto face = [&](const kq_tms3dtriangle &t) {
        // The record refuses a face on a missing vertex: the channel would
        // then land on the face before.
        for (uint16_t k : t.index)
            if (k >= f.nbvertex)
                return;
        // All triangles in one object still keep the material of their own
        // group.
        const kq_tms3dgroup &own = t.group < f.nbgroup ? f.group[t.group] : g;
        // The indices stay valid because the vertices were inserted in file order, none skipped.
        kq_importer3d_faceinsertindexed(record, t.index[0], t.index[1], t.index[2], materialof(own));
        // The engine measures texture coordinates from 0 to 255, so 0.5 in the file becomes 127.5;
        // the exporter divides by 255 again. The call has no face index and applies to the face
        // just inserted.
        kq_importer3d_faceinsertchannel(record, 255.0f * t.s[0], 255.0f * t.t[0], 255.0f * t.s[1], 255.0f * t.t[1],
                                        255.0f * t.s[2], 255.0f * t.t[2], 255, 255, 255, 255, "", "");
        // Also acts on the latest face, so it stays behind the insert.
        kq_importer3d_facesetsmoothinggroup(record, t.smoothing);
    };
    // Without joints, the first group's object takes the triangles of all groups. Returning false
    // makes fillrecord stop there, since further groups would only insert the same triangles
    // again.
    if (f.nbjoint == 0) {
        for (int i = 0; i < f.nbtriangle; i++)
            face(f.triangle[i]);
        return false;
    }
    // Membership is decided by the group byte of the triangle, not by the index list of the group.
    // A triangle whose byte matches no group is left out here.
    for (int i = 0; i < f.nbtriangle; i++)
        if (f.triangle[i].group == index)
            face(f.triangle[i]);
    return true;
}

// The order matters to later steps: materials go in before the faces that name them, and joints
// before the vertices whose weights name them.
void fillrecord(kq_timporter3d *record, const kq_tms3dfile &f)
{
    // Only the first model comment is used, even if the file has several.
    if (f.nbmodelcomment > 0)
        applyscene(record, f.modelcomment[0]);
    for (int i = 0; i < f.nbmaterial; i++)
        fillmaterial(record, f, i);
    for (int i = 0; i < f.nbjoint; i++)
        filljoint(record, f, i);
    for (int i = 0; i < f.nbgroup; i++)
        if (!fillgroup(record, f, i))
            break;
}

// ---- writing ----

struct kq_tms3dwriter {
    // Used as a byte buffer: zero bytes are ordinary content and the length comes from size().
    std::string out;
    void put(const void *p, size_t n) { out.append(static_cast<const char *>(p), n); }
    // Keeps the low 8 bits, so -1 is written as 255, which the reader turns back into -1 for its
    // signed fields.
    void u8(int v) { out += static_cast<char>(v & 255); }
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void i32(int32_t v)
    {
        // Shifting an unsigned copy gives the plain bytes of negative values too, lowest byte
        // first.
        const uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; k++)
            u8(static_cast<int>(u >> (8 * k)));
    }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        i32(static_cast<int32_t>(u));
    }
    // At most size - 1 characters, zero-filled after the NUL.
    void name(const char *s, int size)
    {
        // The length is limited before the name is copied, so a 40-character name in a 32-byte
        // field keeps 31 characters and one zero. Null is written like an empty name.
        const size_t n = strnlen(s != nullptr ? s : "", static_cast<size_t>(size - 1));
        put(s, n);
        out.append(static_cast<size_t>(size) - n, '\0');
    }
};

// Each step may come back null: no such material, no picture, no name. All of these give an empty
// string, as does a negative index.
const char *picturename(kq_tscn3d *scene, int material)
{
    kq_tmaterial3d *m = material >= 0 ? kq_scn3d_getindexedmaterial3d(scene, material) : nullptr;
    kq_tbitmap *b = m != nullptr ? kq_material3d_getbitmap(m) : nullptr;
    const char *name = b != nullptr ? kq_bitmap_getname(b) : nullptr;
    return name != nullptr ? name : "";
}

// A quote inside is doubled, which the line reader takes back as one.
std::string quoted(const char *s)
{
    // a"b becomes "a""b" with the outer quotes included. Null gives a pair of quotes with nothing
    // between.
    std::string q = "\"";
    for (const char *p = s != nullptr ? s : ""; *p != 0; p++) {
        q += *p;
        if (*p == '"')
            q += '"';
    }
    return q + "\"";
}

std::string keyline(const char *key, int value)
{
    return std::string(key) + "(" + std::to_string(value) + ")";
}

// A comment from its lines, written as length and characters.
void comment(kq_tms3dwriter &w, const std::vector<std::string> &lines)
{
    // The lines go through an editor document so that kq_converter3d_ms3dtexteditortocomment
    // decides the line ends and the length.
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const std::string &l : lines)
        kq_winbox_texteditorappendline(doc, l.c_str());
    char *buffer = nullptr;
    int length = 0;
    kq_converter3d_ms3dtexteditortocomment(doc, &buffer, &length);
    // The buffer is an allocation of its own, so the document can be freed before the buffer is
    // written.
    kq_winbox_texteditorfree(doc);
    // When no text came out, the length is still written, as 0; the reader expects a length for
    // each entry.
    w.i32(length);
    if (buffer != nullptr)
        w.put(buffer, static_cast<size_t>(length));
    kq_mem_dealloc(buffer);
}

// Describes an object by the keys of kq_ms3d_objectrows, with the parent in front. A misspelt key
// here would be passed over silently on import. Some values are fixed and the others are read from
// the object.
std::vector<std::string> objectlines(kq_tscn3d *scene, kq_tobj3d *o)
{
    kq_tobj3d *parent = o->parent >= 0 ? kq_scn3d_getindexedobj3d(scene, o->parent) : nullptr;
    // Cleared first because the hex text is appended to what the buffer already holds.
    char hex[kq_str_size] = {};
    kq_str_appendhex(hex, static_cast<int>(kq_obj3d_getcollisionid(o)));
    return {"parent(" + quoted(parent != nullptr ? kq_obj3d_getname(parent) : "") + ")",
            "collisionid(" + std::string(hex) + ")",
            "empty(0)",
            keyline("hidden", kq_obj3d_ishidden(o)),
            keyline("lod", kq_obj3d_getlod(o)),
            keyline("dynamic", kq_obj3d_getdynamic(o)),
            keyline("zlimitmin", kq_obj3d_getzlimitmin(o)),
            keyline("zlimitmax", kq_obj3d_getzlimitmax(o)),
            "twosided(0)",
            "effectchannel(3)",
            keyline("smoothlight", kq_obj3d_getsmoothlight(o)),
            keyline("simplelight", kq_obj3d_getsimplelight(o)),
            keyline("sprite", kq_obj3d_issprite(o)),
            "flatlight(0)",
            "facemap(0)",
            "cubemap(0)",
            "spheremap(0)",
            keyline("forcenormal", kq_obj3d_getforcenormal(o)),
            keyline("envlight", kq_obj3d_getenvlight(o)),
            keyline("envmap", kq_obj3d_getenvmap(o)),
            keyline("refmap", kq_obj3d_getrefmap(o)),
            keyline("absmap", kq_obj3d_getabsmap(o)),
            keyline("embossbumpmap", kq_obj3d_getembossbumpmap(o))};
}

// Fixed settings that are the same for each exported material. The leading 0 in the two animation
// lines keeps them switched off when the file is read back.
const std::vector<std::string> kq_ms3d_materiallines = {
    "parent(\"\")",     "collisionid(0x0)", "hidden(0)",        "lod(0)",          "objdynamic(0)",
    "zlimitmin(0)",     "zlimitmax(0)",     "twosided(0)",      "effectchannel(3)", "smoothinggroup(1)",
    "smoothlight(0)",   "simplelight(0)",   "sprite(0)",        "flatlight(0)",    "facemap(0)",
    "cubemap(0)",       "spheremap(0)",     "forcenormal(0)",   "envlight(0)",     "envmap(0)",
    "refmap(0)",        "absmap(0)",        "embossbumpmap(0)", "mipmap(1)",       "filtering(1)",
    "compression(1)",   "dynamic(0)",       "animblock(0,256,0,0)", "animscroll(0,256,0,0)",
};

// Fixed scene settings, not read from the scene. Since they contain keys, an exported file gets
// scale 256 on import and not the 1000 used for a comment without keys. "usefield" has no row in
// the scene tables.
const std::vector<std::string> kq_ms3d_modellines = {
    "usefield(0)",         "snap(1)",           "welding(1)",         "ngonify(2)",
    "octree(1)",           "weldingsize(32)",   "xyzcenter(1)",       "ycenter(0)",
    "pivotcenter(0)",      "texturecompression(0)", "lightraytracing(1)", "lightradiosity(0)",
    "fastradiosity(1)",    "radiosityiteration(1)", "radiosityradius(4)", "radiosityattenuation(32)",
    "lightmap(0)",         "lighttesselate(0)", "scale(256)",         "cameraspeed(256)",
    "quaternspeed(256)",   "morphspeed(256)",   "ambientlight(0,0,0)", "releaselight(1)",
    "smoothlight(1)",      "forcenormal(0)",    "preserveemptyobject(0)", "releasefirstframe(0)",
};

// Key i at i / fps, raised by one unit in the last place where the product
// would fall a frame short; i / 10 without a speed.
float keytime(int i, float fps)
{
    // Also catches a NaN rate, for which the comparison is false. Key 7 is then written at 0.7
    // seconds, matching the 10 frames per second that filljoint assumes for such a file.
    if (!(fps > 0))
        return static_cast<float>(i) / 10.0f;
    float t = static_cast<float>(i) / fps;
    // If the division rounded down, multiplying back may give slightly less than i, which frameof
    // would cut to i - 1. The key would then share a frame with the one before it.
    if (frameof(t, fps) < i)
        t = std::nextafter(t, INFINITY);
    return t;
}

// Writes the sections in exactly the order readfile takes them; no offsets are stored, so one
// field too many or too few displaces all that follows. Both totals are written ahead of their
// data and must equal what the loops below produce, which is why the caller counts by the same
// rules.
std::string ms3dbytes(kq_tscn3d *scene, int nbpoint, int nbtriangle)
{
    kq_tms3dwriter w;
    w.put("MS3D000000", 10);
    w.i32(4);
    const int nbobj = kq_scn3d_getnbobj3d(scene);
    w.u16(nbpoint);
    std::vector<int> refs;
    for (int i = 0; i < nbobj; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        const int n = kq_obj3d_getnbpoint(o);
        // Reset for each object, because point indices start again at 0 in each of them.
        refs.assign(static_cast<size_t>(n), 0);
        for (int f = 0; f < kq_obj3d_getnbface(o); f++)
            for (int c = 0; c < kq_obj3d_getnbpointface(o, f); c++) {
                const int p = kq_obj3d_getpointfaceindex(o, f, c);
                // An index outside the object's points is not counted, which keeps the write
                // inside refs.
                if (p >= 0 && p < n)
                    refs[static_cast<size_t>(p)]++;
            }
        float px = 0, py = 0, pz = 0;
        kq_obj3d_getpos(o, &px, &py, &pz);
        for (int p = 0; p < n; p++) {
            float x = 0, y = 0, z = 0;
            kq_obj3d_getpointsrc3d(o, p, &x, &y, &z);
            w.u8(0);
            // The object's position is added in, so points of all objects share one space in the
            // file. The signs are changed as on import.
            w.f32(-(x + px));
            w.f32(-(y + py));
            w.f32(z + pz);
            w.u8(-1);
            const int r = refs[static_cast<size_t>(p)];
            // The count is held between 1 and 255 to fit its byte: an unused point is written as
            // 1, and 300 uses as 255.
            w.u8(r == 0 ? 1 : (r > 255 ? 255 : r));
        }
    }
    w.u16(nbtriangle);
    // The number of points written for earlier objects. It turns an object's own index into one
    // for the whole file: after an object of 8 points, corner 2 of the next object is written as
    // 10.
    int first = 0;
    for (int i = 0; i < nbobj; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
            const int n = kq_obj3d_getnbpointface(o, f);
            // Splits a face into a fan around its first corner: a quad becomes 0, 1, 2 and 0, 2,
            // 3. A face of n corners gives n - 2 triangles, and one with fewer than three gives
            // none.
            for (int k = 0; k + 2 < n; k++) {
                const int corner[3] = {0, k + 1, k + 2};
                w.u16(0);
                for (int c : corner)
                    w.u16(kq_obj3d_getpointfaceindex(o, f, c) + first);
                // The same normal, (0, 1, 0), is written for each corner.
                for (int c = 0; c < 3; c++) {
                    w.f32(0);
                    w.f32(1);
                    w.f32(0);
                }
                // Collected for all three corners first, because the file wants the three u values
                // before the three v values.
                float u[3], v[3];
                for (int c = 0; c < 3; c++)
                    kq_obj3d_getpointfacecoordmap(o, f, corner[c], 0, &u[c], &v[c]);
                for (float s : u)
                    w.f32(s / 255.0f);
                for (float t : v)
                    w.f32(t / 255.0f);
                w.u8(kq_obj3d_getfacesmoothinggroup(o, f));
                // The object's index serves as the group number, as the groups below are written
                // in the same object order. fillgroup sorts triangles by this byte.
                w.u8(i);
            }
        }
        first += kq_obj3d_getnbpoint(o);
    }
    w.u16(nbobj);
    // Runs on across the objects. Triangles were written object by object, so each group's list is
    // simply the next count numbers: groups of 12 and 2 triangles get 0 to 11 and 12 to 13.
    int triangle = 0;
    for (int i = 0; i < nbobj; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        int count = 0;
        for (int f = 0; f < kq_obj3d_getnbface(o); f++)
            count += kq_obj3d_getnbpointface(o, f) > 2 ? kq_obj3d_getnbpointface(o, f) - 2 : 0;
        w.u8(0);
        w.name(kq_obj3d_getname(o), kq_ms3d_namesize);
        w.u16(count);
        for (int k = 0; k < count; k++)
            w.u16(triangle++);
        // A group holds one material, taken here from the object's first face. An object without
        // faces gets -1, for none.
        w.u8(kq_obj3d_getnbface(o) > 0 ? kq_obj3d_getfacematerial(o, 0, 0) : -1);
    }
    const int nbmat = kq_scn3d_getnbmaterial3d(scene);
    w.u16(nbmat);
    for (int m = 0; m < nbmat; m++) {
        const char *name = picturename(scene, m);
        w.name(name, kq_ms3d_namesize);
        // The ambient colour. The twelve ones after it fill the diffuse, specular and emissive
        // colours, and two more fill shininess and transparency.
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f})
            w.f32(v);
        for (int k = 0; k < 12; k++)
            w.f32(1);
        w.f32(1);
        w.f32(1);
        w.u8(0);
        w.name((std::string(name) + ".tga").c_str(), kq_ms3d_texturesize);
        w.name("", kq_ms3d_texturesize);
    }
    // The rate is stored in the file and also used for the key times below; both must agree for
    // the keys to land on their frames again.
    const float fps = static_cast<float>(kq_math_convertanimationtofps(static_cast<int>(kq_scn3d_getquaternspeed(scene))));
    const int frames = kq_scn3d_getnbmaxanim(scene);
    w.f32(fps);
    w.f32(0);
    w.i32(frames);
    // Joints are written only for an animated scene, one for each object and with the same name as
    // its group. With none, an import gathers the triangles into a single object.
    const int nbjoint = frames > 0 ? nbobj : 0;
    w.u16(nbjoint);
    for (int i = 0; i < nbjoint; i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        float px = 0, py = 0, pz = 0;
        kq_obj3d_getpos(o, &px, &py, &pz);
        w.u8(0);
        w.name(kq_obj3d_getname(o), kq_ms3d_namesize);
        // The parent field stays empty; the parent's name is written only in the object's comment
        // lines.
        w.name("", kq_ms3d_namesize);
        for (int k = 0; k < 3; k++)
            w.f32(0);
        w.f32(-px);
        w.f32(-py);
        w.f32(pz);
        // Both lists take the same number of keys from one set of animation entries, limited to
        // what their 16-bit counts can hold.
        const int keys = kq_obj3d_getnbquaternanim(o) < kq_ms3d_maxcount ? kq_obj3d_getnbquaternanim(o) : kq_ms3d_maxcount;
        w.u16(keys);
        w.u16(keys);
        for (int k = 0; k < keys; k++) {
            kq_tquatern q;
            kq_obj3d_getindexedquaternanim(o, k, &q);
            int a[3] = {};
            kq_math_quaterntoangle(&q, &a[0], &a[1], &a[2]);
            w.f32(keytime(k, fps));
            for (int v : a)
                w.f32(kq_math_angtorad(v));
        }
        // A second pass over the same entries, because all rotation keys of a joint precede its
        // position keys.
        for (int k = 0; k < keys; k++) {
            kq_tquatern q;
            kq_obj3d_getindexedquaternanim(o, k, &q);
            w.f32(keytime(k, fps));
            w.f32(-q.posx);
            w.f32(-q.posy);
            w.f32(q.posz);
        }
    }
    // The sub-version that readfile requires before it reads any comments. The group, material and
    // joint lists follow, then the model comment.
    w.i32(1);
    w.i32(nbobj);
    for (int i = 0; i < nbobj; i++) {
        w.i32(i);
        comment(w, objectlines(scene, kq_scn3d_getindexedobj3d(scene, i)));
    }
    w.i32(nbmat);
    for (int m = 0; m < nbmat; m++) {
        // The material's own line comes first and the fixed ones after it. The picture name is
        // quoted so that a quote inside it does not end the value.
        std::vector<std::string> lines{"channel(" + quoted((std::string(picturename(scene, m)) + ".tga").c_str()) +
                                       ",\"gm_texture\",255,255,255,255)"};
        lines.insert(lines.end(), kq_ms3d_materiallines.begin(), kq_ms3d_materiallines.end());
        w.i32(m);
        comment(w, lines);
    }
    // The number of joint comments must follow nbjoint, which is 0 for a still scene, although the
    // group comments above exist in either case.
    w.i32(nbjoint);
    for (int i = 0; i < nbjoint; i++) {
        w.i32(i);
        comment(w, objectlines(scene, kq_scn3d_getindexedobj3d(scene, i)));
    }
    w.i32(1);
    comment(w, kq_ms3d_modellines);
    // Sub-version 2, so each vertex entry below ends with the extra 32-bit word. No count is
    // stored: the entries must match the vertex list in number and order.
    w.i32(2);
    for (int i = 0; i < nbobj; i++)
        for (int p = 0; p < kq_obj3d_getnbpoint(kq_scn3d_getindexedobj3d(scene, i)); p++) {
            // Binds each point fully to the joint with its object's index; -1 marks the other two
            // slots as free. In a file without joints the index is out of range on import, and the
            // binding is skipped.
            w.u8(i);
            w.u8(-1);
            w.u8(-1);
            w.u8(100);
            w.u8(0);
            w.u8(0);
            w.i32(0);
        }
    w.i32(1);
    // Three floats per joint, the same amount that readfile skips.
    for (int i = 0; i < nbjoint * 3; i++)
        w.f32(0);
    w.i32(1);
    w.f32(1.0f);
    w.i32(0);
    w.f32(0.5f);
    // Moved explicitly, since returning a member of a local object would otherwise copy the whole
    // buffer.
    return std::move(w.out);
}

} // namespace

void kq_converter3d_ms3dtexteditortocomment(kq_twbtexteditor *document, char **buffer, int *length)
{
    // Both outputs are cleared before any check, so each early return leaves null and 0. On
    // success the caller owns the buffer and frees it with kq_mem_dealloc.
    if (buffer != nullptr)
        *buffer = nullptr;
    if (length != nullptr)
        *length = 0;
    if (document == nullptr || buffer == nullptr || length == nullptr)
        return;
    // Changes the document passed in. It has to come before the lines are counted, as the two
    // passes below rely on a fixed count.
    kq_winbox_texteditorcrunch(document, 0);
    const int n = kq_winbox_texteditorgetnbline(document);
    if (n <= 0)
        return;
    // A full slot carries no NUL and no line end.
    const auto size = [&](int i, const char **t) {
        char *line = nullptr;
        kq_winbox_texteditorgetline(document, &line, nullptr, nullptr, i);
        *t = line != nullptr ? line : "";
        // The search for the NUL stops at the slot size, because a full slot has none.
        const int len = static_cast<int>(strnlen(*t, kq_texteditor_linesize));
        return len;
    };
    // The first pass adds up the size and the second copies. Both measure lines through the same
    // function, so the buffer is filled exactly. The 64-bit sum can be checked against the int
    // range before it is narrowed.
    int64_t total = 0;
    for (int i = 0; i < n; i++) {
        const char *t = nullptr;
        const int len = size(i, &t);
        // "snap(1)" takes 7 + 2 = 9 bytes. A full slot adds no line end, so the text of the next
        // slot joins on to it.
        total += len + (len < kq_texteditor_linesize ? 2 : 0);
    }
    if (total <= 0 || total > INT32_MAX)
        return;
    char *out = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(total)));
    char *p = out;
    for (int i = 0; i < n; i++) {
        const char *t = nullptr;
        const int len = size(i, &t);
        std::memcpy(p, t, static_cast<size_t>(len));
        p += len;
        if (len < kq_texteditor_linesize) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    *buffer = out;
    *length = static_cast<int>(total);
}

// Parses key(value) lines by way of a temporary document. Null means no text or no keys, which
// spares callers a second test; any other result is theirs to free.
kq_tfield *kq_converter3d_ms3dcommenttofield(const char *text, int length)
{
    if (text == nullptr || length <= 0)
        return nullptr;
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text, length);
    kq_tfield *field = kq_field_new();
    kq_field_importfromtexteditor(field, doc);
    kq_winbox_texteditorfree(doc);
    if (kq_field_getnbkey(field) > 0)
        return field;
    kq_field_free(field);
    return nullptr;
}

// Gives null when the path is null or the file is empty or cannot be opened. Past that point a
// damaged file still yields a record, since sections that are cut short read as zeros.
kq_timporter3d *kq_converter3d_recordms3d(const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return nullptr;
    // Starts at -1 so that an open that fails without setting it is still noticed.
    int handle = -1;
    kq_file_open(path, &handle, 1);
    if (handle < 0)
        return nullptr;
    // The file's bytes and each array made by readfile come from this pool, so a single delete at
    // the end releases them whichever way the parsing went.
    kq_memsecure_insertpool();
    const int size = kq_file_getsize(path);
    uint8_t *data = static_cast<uint8_t *>(kq_memsecure_alloc(static_cast<unsigned>(size)));
    const int got = kq_file_read(handle, data, size);
    kq_file_close(handle);
    // The reader is limited to the bytes actually read: a short read ends the data early, and a
    // failed one leaves nothing to parse.
    kq_tms3dreader reader{data, got > 0 ? got : 0, 0};
    // Zeroed because readfile may stop early, and fillrecord depends on empty counts for what was
    // not read.
    kq_tms3dfile file{};
    readfile(reader, file);
    kq_timporter3d *record = kq_converter3d_getrecord(path, nullptr);
    fillrecord(record, file);
    // Must come after fillrecord, which takes names, texts and keys straight from the pool.
    kq_memsecure_deletepool();
    return record;
}

kq_tscn3d *kq_converter3d_importms3d(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_recordms3d(path));
}

void kq_converter3d_exportms3d(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    // Summed in 64 bits, so a very large scene cannot wrap round and pass the limit below.
    int64_t nbpoint = 0, nbtriangle = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        nbpoint += kq_obj3d_getnbpoint(o);
        // The same n - 2 rule as the fan in ms3dbytes; a change to one needs the other changed
        // too, or the stored count would no longer match the data.
        for (int f = 0; f < kq_obj3d_getnbface(o); f++)
            nbtriangle += kq_obj3d_getnbpointface(o, f) > 2 ? kq_obj3d_getnbpointface(o, f) - 2 : 0;
    }
    // The group and material counts are 16-bit too.
    if (nbpoint > kq_ms3d_maxcount || nbtriangle > kq_ms3d_maxcount || kq_scn3d_getnbobj3d(scene) > kq_ms3d_maxcount ||
        kq_scn3d_getnbmaterial3d(scene) > kq_ms3d_maxcount) {
        kq_winbox_printconsol("kq_converter3d_exportms3d() warning: too many points or triangles.");
        return;
    }
    // The whole file is built in memory before anything is opened, so a refused scene never
    // touches the target path.
    const std::string out = ms3dbytes(scene, static_cast<int>(nbpoint), static_cast<int>(nbtriangle));
    char temporary[kq_str_size] = {};
    int handle = -1;
    kq_file_opensave(path, &handle, temporary);
    // A write of fewer bytes than asked for counts as a failure.
    bool ok = handle >= 0 && kq_file_write(handle, out.data(), static_cast<int>(out.size())) ==
                                 static_cast<int>(out.size());
    // Called after a failed write as well, so that the handle is closed either way. A failure here
    // also leads to the warning.
    if (handle >= 0 && kq_file_closesave(handle, path, temporary) != 0)
        ok = false;
    if (!ok)
        kq_winbox_printconsol((std::string("kq_converter3d_exportms3d() warning: cannot write ") + path + ".").c_str());
}
