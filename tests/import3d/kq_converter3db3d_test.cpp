// B3D: the writer's bytes and chunk layout, the reader's node tree with
// weights and keys, round trips, damaged inputs and the model file of
// another program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_converter3dbinary.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace fs = std::filesystem;

namespace {

// The fixture hands its own name to the base importer fixture and adds one helper that reads the
// console lines the base captures.
class kq_converter3db3d : public kq_testimporter3d {
protected:
    kq_converter3db3d() : kq_testimporter3d("converter3db3d") {}
    // Joins the captured lines, each ended by a newline, so one comparison checks both the text
    // and the number of warnings.
    std::string console() const
    {
        std::string text;
        for (const std::string &l : capture.console)
            text += l + "\n";
        return text;
    }
};

using object = kq_timporter3dobject;

// A face of its own points, mapping u = 64 k per corner.
void faceof(kq_tscn3d *scene, int index, const std::vector<std::vector<float>> &corners, int material)
{
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(corners.size()));
    // k numbers the corners. The writer divides a mapping by 256, so corner 3 has u = 192 here and
    // 0.75 in the file, and v = 32 becomes 0.125.
    int k = 0;
    for (const std::vector<float> &p : corners)
        kq_scn3d_insertobj3dsimplepoint(scene, s, p[0], p[1], p[2], 255, 255, 255, 255, 64.0f * k++, 32.0f);
    kq_scn3d_insertobj3dsimpleface(scene, s, index, 3, 1, material, 255, 255, 255, 255, 12, 0);
}

// The corners go around the square, so the writer can split it into the triangles 0 1 2 and 0 2 3.
const std::vector<std::vector<float>> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// A "brick" material and an object of one quad at the place, with the keys.
kq_tscn3d *quadscene(const char *name, float x, float y, float z, const std::vector<kq_tquatern> &keys)
{
    // The caller owns the scene and frees it with kq_scn3d_free. The material goes in first
    // because the face refers to it by index 0.
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, name, x, y, z);
    faceof(scene, 0, quad, 0);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    kq_obj3d_makepointer(o, scene);
    // Key k of the list becomes frame k, so the list holds consecutive frames from 0.
    for (size_t k = 0; k < keys.size(); k++)
        kq_obj3d_insertquaternanim(o, static_cast<int>(k), &keys[k]);
    return scene;
}

// The chunks that follow each other in a piece of the file: tag and content.
std::vector<std::pair<std::string, std::string>> chunks(const std::string &s)
{
    std::vector<std::pair<std::string, std::string>> out;
    // A chunk is a tag of 4 bytes, a size of 4 bytes and the content. The loop stops when fewer
    // than 8 bytes are left, since no header fits there.
    for (size_t at = 0; at + 8 <= s.size();) {
        uint32_t n = 0;
        // The size is copied out because it may lie at an unaligned address. It counts the content
        // only, which is why the step adds 8 for the header.
        std::memcpy(&n, s.data() + at + 4, 4);
        out.emplace_back(s.substr(at, 4), s.substr(at + 8, n));
        at += 8 + n;
    }
    return out;
}

// The content of the first chunk of the tag among those that follow each
// other.
std::string find(const std::string &s, const std::string &tag)
{
    // A missing tag and a chunk without content both give an empty string, so a comparison with ""
    // can't tell them apart.
    for (const auto &[t, c] : chunks(s))
        if (t == tag)
            return c;
    return {};
}

// Gives the first top-level node. The 4 bytes skipped are the version number that opens BB3D;
// without a BB3D chunk, substr throws and the test fails.
std::string node(const std::string &s)
{
    return find(find(s, "BB3D").substr(4), "NODE");
}

// The chunks after a node's name and 40 bytes of placement.
std::string nodebody(const std::string &n)
{
    // The name ends at its zero byte. The 40 bytes after it are ten floats: three of position,
    // three of scale and four of rotation.
    return n.substr(n.find('\0') + 1 + 40);
}

// The result still starts with the mesh's 4-byte brush number, so callers skip 4 bytes before they
// look for VRTS or TRIS.
std::string mesh(const std::string &s)
{
    return find(nodebody(node(s)), "MESH");
}

// Builds the start of a node's content, with scale 1 and the identity rotation. The rotation is
// stored w first, hence 1 0 0 0. The position is in file axes, so a scene's y and z must be passed
// negated.
kq_tbinary placement(const char *name, float x, float y, float z)
{
    kq_tbinary b;
    b.t(name).f(x).f(y).f(z).f(1).f(1).f(1).f(1).f(0).f(0).f(0);
    return b;
}

// A B3D file of a texture, a brush and the given nodes.
std::string b3d(const std::string &nodes)
{
    kq_tbinary texs, brus, all;
    texs.t("wood.tga").i(1).i(2).f(0).f(0).f(1).f(1).f(0);
    // Green is 0.5 while the other colours are 1, so a reader that mixed up the components would
    // show it.
    brus.i(1).t("b0").f(1).f(0.5f).f(1).f(1).f(0).i(1).i(0).i(0);
    kq_tbinary inner;
    // The version number comes before the first chunk. The nodes are added raw because the caller
    // has already wrapped them in their own chunks, which also lets a test pass damaged ones.
    inner.i(1).chunk("TEXS", texs.s).chunk("BRUS", brus.s).raw(nodes);
    return all.chunk("BB3D", inner.s).s;
}

// Vertices of the given sets and components, coordinates 0.25 and 0.5.
std::string vrts(int count, int sets, int components)
{
    kq_tbinary v;
    // Vertex flags of 0 mean that no normals or colours follow a position. One vertex thus takes
    // 12 + 4 * sets * components bytes, or 20 for one set of two.
    v.i(0).i(sets).i(components);
    for (int k = 0; k < count; k++) {
        v.f(static_cast<float>(k)).f(1).f(2);
        for (int c = 0; c < sets * components; c++)
            v.f(c == 0 ? 0.25f : 0.5f);
    }
    return v.s;
}

// The brush number stands once before the indexes, three to a triangle. A brush of -1 means none.
std::string tris(int brush, const std::vector<int> &index)
{
    kq_tbinary t;
    t.i(brush);
    for (int i : index)
        t.i(i);
    return t.s;
}

} // namespace

// ---- writing ----

TEST_F(kq_converter3db3d, a_one_quad_scene_writes_these_bytes)
{
    kq_tscn3d *scene = quadscene("q", 1, 2, 3, {});
    kq_converter3d_exportb3d(scene, "q.b3d");
    kq_scn3d_free(scene);

    // The expected file is built from the inside out, because a chunk's size is known only when
    // its content is complete.
    kq_tbinary texs, brus, vr, tr, msh, nd, bb, file;
    texs.t("brick.tga").i(1).i(2).f(0).f(0).f(1).f(1).f(0);
    brus.i(1).t("brick").f(1).f(1).f(1).f(1).f(0).i(1).i(0).i(0);
    vr.i(0).i(1).i(2);
    // y and z change sign on the way to the file. For a coordinate of 0 this gives -0.0f, whose
    // sign bit counts in a comparison of bytes.
    for (int k = 0; k < 4; k++)
        vr.f(quad[k][0]).f(-quad[k][1]).f(-quad[k][2]).f(0.25f * k).f(0.125f);
    // Brush 0, then the quad as two triangles that share corner 0.
    tr.i(0).i(0).i(1).i(2).i(0).i(2).i(3);
    // The mesh itself names no brush (-1), as the brush is given by each TRIS chunk.
    msh.i(-1).chunk("VRTS", vr.s).chunk("TRIS", tr.s);
    nd.raw(placement("q", 1, -2, -3).s).chunk("MESH", msh.s);
    bb.i(1).chunk("TEXS", texs.s).chunk("BRUS", brus.s).chunk("NODE", nd.s);
    file.chunk("BB3D", bb.s);
    EXPECT_EQ(kq_testbytes("q.b3d"), file.s);
}

TEST_F(kq_converter3db3d, faces_run_by_material_unused_points_map_to_zero_and_keys_come_only_when_there_are_some)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("a", 8, 8, 24), 0);
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("b", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, "o", 0, 0, 0);
    // Four triangles with materials 0, 0, 1, 0. Only neighbours share a TRIS chunk, so three
    // chunks are expected, with brushes 0, 1 and 0, not two sorted by material.
    for (int m : {0, 0, 1, 0})
        faceof(scene, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, m);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    // Inserted after the faces, so it is the last point and belongs to none of them.
    kq_obj3d_insertpoint(o, 5, 5, 5);
    kq_obj3d_makepointer(o, scene);
    kq_converter3d_exportb3d(scene, "m.b3d");
    const std::string s = kq_testbytes("m.b3d");
    std::vector<int> brushes;
    for (const auto &[tag, c] : chunks(mesh(s).substr(4)))
        if (tag == "TRIS") {
            int32_t b = 0;
            std::memcpy(&b, c.data(), 4);
            brushes.push_back(b);
        }
    EXPECT_EQ(brushes, (std::vector<int>{0, 1, 0}));
    // The last point is the unused one: u and v 0.
    const std::string v = find(mesh(s).substr(4), "VRTS");
    // 12 bytes of header, then 20 per point: three floats of position and two of mapping. This
    // also ensures that the last 8 bytes are the u and v of the last point.
    ASSERT_EQ(v.size(), 12u + 20u * static_cast<size_t>(kq_obj3d_getnbpoint(o)));
    // Starts at 1 so that the zeros checked below must come from the file.
    float uv[2] = {1, 1};
    std::memcpy(uv, v.data() + v.size() - 8, 8);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    EXPECT_EQ(find(nodebody(node(s)), "ANIM"), "");
    EXPECT_EQ(find(nodebody(node(s)), "KEYS"), "");
    kq_scn3d_free(scene);

    // No materials: an empty TEXS and a BRUS of the count alone.
    scene = kq_scn3d_new();
    kq_converter3d_exportb3d(scene, "e.b3d");
    kq_scn3d_free(scene);
    kq_tbinary brus, bb, file;
    brus.i(1);
    bb.i(1).chunk("TEXS", "").chunk("BRUS", brus.s);
    EXPECT_EQ(kq_testbytes("e.b3d"), file.chunk("BB3D", bb.s).s);
}

// ---- reading ----

TEST_F(kq_converter3db3d, a_node_tree_reads_meshes_weights_brushes_and_keys)
{
    kq_tbinary msh, keys1, keys2, anim, bone, child, root;
    // The mesh has three vertices, so index 9 is out of range. The second TRIS has brush -1, and
    // its face is expected without a texture although the mesh names brush 0.
    msh.i(0).chunk("VRTS", vrts(3, 1, 2)).chunk("TRIS", tris(0, {0, 1, 2})).chunk("TRIS", tris(-1, {0, 2, 1, 0, 1, 9}));
    // The flag 1 marks position keys and 4 rotation keys; a frame number precedes each key's
    // values. Frame 10 is stored before frame 0 to show that the order in the file doesn't matter.
    keys1.i(1).i(10).f(10).f(20).f(30).i(0).f(1).f(2).f(3);
    keys2.i(4).i(5).f(0).f(0).f(1).f(0);
    anim.i(0).i(11).i(3);
    // Pairs of vertex number and weight. Vertex 7 doesn't exist in a mesh of three.
    bone.i(1).f(0.5f).i(7).f(1);
    child.raw(placement("bone", 0, 0, 0).s).chunk("BONE", bone.s);
    root.raw(placement("root", 1, 2, 3).s)
        .chunk("MESH", msh.s)
        .chunk("ANIM", anim.s)
        .chunk("KEYS", keys1.s)
        .chunk("KEYS", keys2.s)
        .chunk("NODE", child.s);
    kq_tbinary nodes;
    nodes.chunk("NODE", root.s);
    kq_testput("t.b3d", b3d(nodes.s));
    kq_timporter3d *r = kq_converter3d_recordb3d("t.b3d");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->hierarchisedanimation, 1);
    ASSERT_EQ(kq_testcount(r->material), 1);
    kq_timporter3dmaterial *m = kq_testcell<kq_timporter3dmaterial>(r->material, 0);
    // The material is named after the brush's index, not its stored name "b0". Faces refer to it
    // by this name, and the material holds the texture's file name.
    EXPECT_STREQ(m->name, "b3dbrush0");
    EXPECT_STREQ(m->texturename[0], "wood.tga");
    // 0.5 * 255 is 127.5, cut down to 127.
    EXPECT_EQ(m->green[0], 127);
    ASSERT_EQ(kq_testcount(r->object), 2);
    object *o = kq_testcell<object>(r->object, 0);
    object *b = kq_testcell<object>(r->object, 1);
    EXPECT_STREQ(o->name, "root");
    EXPECT_EQ(o->posy, -2.0f);
    EXPECT_EQ(o->posz, -3.0f);
    EXPECT_STREQ(b->parentname, "root");
    // Both TRIS chunks; the second's triangle past the vertices is dropped.
    ASSERT_EQ(kq_testcount(o->vertex), 3);
    ASSERT_EQ(kq_testcount(o->face), 2);
    kq_timporter3dface *f0 = kq_testcell<kq_timporter3dface>(o->face, 0);
    kq_timporter3dface *f1 = kq_testcell<kq_timporter3dface>(o->face, 1);
    EXPECT_STREQ(f0->texturename[0], "b3dbrush0");
    EXPECT_TRUE(f1->texturename[0] == nullptr || f1->texturename[0][0] == 0);
    EXPECT_EQ(f1->point[1].vertex, 2);
    // Mappings are multiplied by 256 on reading: 0.25 gives 64 and 0.5 gives 128.
    EXPECT_EQ(f0->point[0].u[0], 64.0f);
    EXPECT_EQ(f0->point[0].v[0], 128.0f);
    EXPECT_EQ(kq_testcell<kq_timporter3dvertex>(o->vertex, 2)->y, -1.0f);
    // The child's bone binds vertex 1 of the mesh above it; vertex 7 is none.
    kq_txarray *w = kq_testcell<kq_timporter3dvertex>(o->vertex, 1)->weight;
    ASSERT_EQ(kq_testcount(w), 1);
    EXPECT_STREQ(kq_testcell<kq_timporter3dweight>(w, 0)->bonename, "bone");
    EXPECT_EQ(kq_testcell<kq_timporter3dweight>(w, 0)->weight, 127);
    EXPECT_EQ(kq_testcount(kq_testcell<kq_timporter3dvertex>(o->vertex, 0)->weight), 0);
    // Keys at 10 and 0 (position, out of order) and 5 (rotation): 11 frames;
    // the rotation before frame 5 is the identity, after it frame 5's.
    ASSERT_EQ(kq_testcount(o->key), 11);
    const kq_tquatern *k0 = kq_testcell<kq_tquatern>(o->key, 0);
    const kq_tquatern *k10 = kq_testcell<kq_tquatern>(o->key, 10);
    EXPECT_EQ(k0->posx, 1.0f);
    EXPECT_EQ(k0->posy, -2.0f);
    EXPECT_EQ(k0->w, 1.0f);
    EXPECT_EQ(k10->posz, -30.0f);
    // The rotation's y keeps its sign, unlike the position's y and z.
    EXPECT_EQ(k10->y, 1.0f);
    EXPECT_EQ(k10->w, 0.0f);
    // 3 frames per second give the speed 196.
    EXPECT_EQ(r->quaternspeed, 196);
    EXPECT_EQ(r->cameraspeed, 196);
    EXPECT_EQ(r->morphspeed, 196);
    kq_importer3d_free(r);
}

TEST_F(kq_converter3db3d, vertex_blocks_without_two_components_map_to_zero)
{
    // With no set there is nothing to map, and with one component there is no v. Two sets of one
    // component hold two floats per vertex, yet these are not a u and v pair.
    for (const auto &[sets, components] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{2, 1}}) {
        // Names the failing case as 2, 11 or 21.
        SCOPED_TRACE(sets * 10 + components);
        kq_tbinary msh, root, nodes;
        msh.i(-1).chunk("VRTS", vrts(3, sets, components)).chunk("TRIS", tris(0, {0, 1, 2}));
        root.raw(placement("n", 0, 0, 0).s).chunk("MESH", msh.s);
        kq_testput("c.b3d", b3d(nodes.chunk("NODE", root.s).s));
        kq_timporter3d *r = kq_converter3d_recordb3d("c.b3d");
        ASSERT_NE(r, nullptr);
        object *o = kq_testcell<object>(r->object, 0);
        // The vertices take 12, 16 and 20 bytes in the three cases, so the count holds only if the
        // reader steps by the declared sets and components.
        ASSERT_EQ(kq_testcount(o->vertex), 3);
        ASSERT_EQ(kq_testcount(o->face), 1);
        for (const kq_timporter3dfacepoint &p : kq_testcell<kq_timporter3dface>(o->face, 0)->point) {
            EXPECT_EQ(p.u[0], 0.0f);
            EXPECT_EQ(p.v[0], 0.0f);
        }
        kq_importer3d_free(r);
    }
}

TEST_F(kq_converter3db3d, an_export_reads_back_with_its_places_faces_mappings_and_quaternions)
{
    // Position first, then x, y, z, w. The second rotation has length 1, as 0.36 + 0.64 = 1.
    const std::vector<kq_tquatern> keys = {{1, 2, 3, 0, 0, 0, 1}, {4, 5, 6, 0, 0.6f, 0, 0.8f}};
    kq_tscn3d *scene = quadscene("wall", 4, 5, 6, keys);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    kq_scn3d_setquaternspeed(scene, 256);
    kq_converter3d_exportb3d(scene, "r.b3d");
    // ANIM: 0 flags, 2 frames, 3 frames per second.
    kq_tbinary anim;
    anim.i(0).i(2).i(kq_math_convertanimationtofps(256));
    EXPECT_EQ(find(nodebody(node(kq_testbytes("r.b3d"))), "ANIM"), anim.s);
    kq_timporter3d *r = kq_converter3d_recordb3d("r.b3d");
    ASSERT_NE(r, nullptr);
    object *ro = kq_testcell<object>(r->object, 0);
    EXPECT_STREQ(ro->name, "wall");
    // y and z are negated once on writing and once on reading, so the scene's own values come
    // back.
    EXPECT_EQ(ro->posx, 4.0f);
    EXPECT_EQ(ro->posy, 5.0f);
    EXPECT_EQ(ro->posz, 6.0f);
    ASSERT_EQ(kq_testcount(ro->vertex), kq_obj3d_getnbpoint(o));
    for (int p = 0; p < kq_obj3d_getnbpoint(o); p++) {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpointsrc3d(o, p, &x, &y, &z);
        const kq_timporter3dvertex *v = kq_testcell<kq_timporter3dvertex>(ro->vertex, p);
        EXPECT_EQ(v->x, x);
        EXPECT_EQ(v->y, y);
        EXPECT_EQ(v->z, z);
    }
    ASSERT_EQ(kq_testcount(ro->face), 2);
    // The corners of the quad that each triangle takes, used to look up the source point and
    // mapping for every corner read back.
    const int corner[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; t++)
        for (int c = 0; c < 3; c++) {
            const kq_timporter3dfacepoint &p = kq_testcell<kq_timporter3dface>(ro->face, t)->point[c];
            float u = 0, v = 0;
            kq_obj3d_getpointfacecoordmap(o, 0, corner[t][c], 0, &u, &v);
            EXPECT_EQ(p.vertex, kq_obj3d_getpointfaceindex(o, 0, corner[t][c]));
            // Exact comparison works because dividing and multiplying by 256 loses no bits: 192
            // becomes 0.75 and then 192 again.
            EXPECT_EQ(p.u[0], u);
            EXPECT_EQ(p.v[0], v);
        }
    ASSERT_EQ(kq_testcount(ro->key), 2);
    for (int k = 0; k < 2; k++) {
        const kq_tquatern *q = kq_testcell<kq_tquatern>(ro->key, k);
        EXPECT_EQ(q->posx, keys[k].posx);
        EXPECT_EQ(q->posy, keys[k].posy);
        EXPECT_EQ(q->posz, keys[k].posz);
        EXPECT_EQ(q->y, keys[k].y);
        EXPECT_EQ(q->w, keys[k].w);
    }
    // The speed doesn't survive the trip. 256 is written as 3 whole frames per second, and 3 is
    // read back as 196.
    EXPECT_EQ(r->quaternspeed, 196);
    kq_importer3d_free(r);
    kq_scn3d_free(scene);
}

TEST_F(kq_converter3db3d, a_child_bone_under_a_mesh_node_takes_the_faces_it_weights_in_the_scene)
{
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    kq_tbinary bone, child, msh, root, nodes;
    // The bone holds all three vertices at full weight, so the only triangle belongs to it
    // entirely.
    bone.i(0).f(1).i(1).f(1).i(2).f(1);
    child.raw(placement("bone", 0, 0, 0).s).chunk("BONE", bone.s);
    msh.i(-1).chunk("VRTS", vrts(3, 1, 2)).chunk("TRIS", tris(-1, {0, 1, 2}));
    root.raw(placement("body", 0, 0, 0).s).chunk("MESH", msh.s).chunk("NODE", child.s);
    kq_testput("s.b3d", b3d(nodes.chunk("NODE", root.s).s));
    kq_tscn3d *scene = kq_converter3d_importb3d("s.b3d");
    ASSERT_NE(scene, nullptr);
    // The mesh object, left empty, is not kept.
    kq_tobj3d *b = kq_scn3d_getnamedobj3d(scene, "bone");
    // A missing object gives -1, which fails the check without passing a null pointer on.
    EXPECT_EQ(b != nullptr ? kq_obj3d_getnbface(b) : -1, 1);
    // The second number is the scene's face count: the triangle has moved to the bone and is not
    // there twice.
    EXPECT_EQ(kq_testscenesize(scene).second, 1);
    kq_scn3d_free(scene);
    EXPECT_EQ(kq_converter3d_importb3d("missing.b3d"), nullptr);
    kq_tconverter3dread read = nullptr;
    kq_tconverter3dwrite write = nullptr;
    ASSERT_EQ(kq_converter3d_getformat("B3D", &read, &write), 0);
    EXPECT_EQ(read, kq_converter3d_importb3d);
    EXPECT_NE(write, nullptr);
}

// ---- damage ----

TEST_F(kq_converter3db3d, damaged_sizes_deep_nesting_and_far_frames_are_refused_with_their_warnings)
{
    EXPECT_EQ(kq_converter3d_recordb3d("missing.b3d"), nullptr);
    // A tag without a size is too short to be a chunk header.
    kq_testput("x.b3d", "BB3D");
    EXPECT_EQ(kq_converter3d_recordb3d("x.b3d"), nullptr);
    kq_tbinary zero;
    // The chunk is empty, so it has no version number. The 8 bytes after it lie outside the chunk
    // and must not be taken for its content.
    kq_testput("x.b3d", zero.chunk("BB3D", "").raw(std::string(8, 'x')).s);
    EXPECT_EQ(kq_converter3d_recordb3d("x.b3d"), nullptr);
    // A size below 0 or past the parent's end stops the walk there.
    for (int32_t size : {-20, 1000, 0x7fffffff}) {
        kq_tbinary bad, nodes;
        // The header is written by hand, since chunk() would store the true size. The content is
        // 45 bytes, so 1000 reaches past the parent's end, and 0x7fffffff would overflow a signed
        // 32-bit position if added to it.
        bad.raw("NODE").i(size).raw(placement("lost", 0, 0, 0).s);
        nodes.chunk("NODE", placement("kept", 0, 0, 0).s).raw(bad.s);
        kq_testput("x.b3d", b3d(nodes.s));
        kq_timporter3d *r = kq_converter3d_recordb3d("x.b3d");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(kq_testcount(r->object), 1);
        EXPECT_STREQ(kq_testcell<object>(r->object, 0)->name, "kept");
        kq_importer3d_free(r);
    }
    // 300 nested nodes: 256 levels read, one warning.
    std::string nested;
    // Built from the innermost node outwards, so n0 is the outermost and the 256 objects read are
    // the levels nearest the root.
    for (int d = 299; d >= 0; d--) {
        kq_tbinary n;
        n.raw(placement(("n" + std::to_string(d)).c_str(), 0, 0, 0).s).raw(nested);
        kq_tbinary c;
        nested = c.chunk("NODE", n.s).s;
    }
    kq_testput("x.b3d", b3d(nested));
    // Drops the lines of the earlier reads, so the comparison below sees this read alone.
    capture.console.clear();
    kq_timporter3d *r = kq_converter3d_recordb3d("x.b3d");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kq_testcount(r->object), 256);
    EXPECT_EQ(capture.console, std::vector<std::string>{"kq_converter3d_importb3d() warning: nodes nested too deep."});
    kq_importer3d_free(r);
    // A frame of 2^30 keeps no keys; frames below 0 are ignored.
    for (const auto &[frame, count] : {std::pair{1 << 30, 0}, std::pair{-5, 1}}) {
        kq_tbinary keys, root, nodes;
        keys.i(1).i(0).f(1).f(2).f(3).i(frame).f(4).f(5).f(6);
        root.raw(placement("k", 0, 0, 0).s).chunk("KEYS", keys.s);
        kq_testput("x.b3d", b3d(nodes.chunk("NODE", root.s).s));
        capture.console.clear();
        r = kq_converter3d_recordb3d("x.b3d");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(kq_testcount(kq_testcell<object>(r->object, 0)->key), count);
        if (count == 0) {
            EXPECT_EQ(console(), "kq_converter3d_importb3d() warning: too many key frames.\n");
        }
        kq_importer3d_free(r);
    }
}

TEST_F(kq_converter3db3d, truncated_and_bit_flipped_files_read_without_fault_and_leave_no_block)
{
    // One key makes the writer add the ANIM and KEYS chunks, so these are damaged as well.
    kq_tscn3d *scene = quadscene("q", 1, 2, 3, {{1, 2, 3, 0, 0, 0, 1}});
    kq_converter3d_exportb3d(scene, "s.b3d");
    kq_scn3d_free(scene);
    // The second file adds a child node with a bone, which the scene of one object doesn't have.
    kq_tbinary bone, child, msh, root, nodes;
    bone.i(0).f(1);
    child.raw(placement("b", 0, 0, 0).s).chunk("BONE", bone.s);
    msh.i(0).chunk("VRTS", vrts(3, 1, 2)).chunk("TRIS", tris(0, {0, 1, 2}));
    root.raw(placement("r", 0, 0, 0).s).chunk("MESH", msh.s).chunk("NODE", child.s);
    std::vector<std::string> inputs = kq_testdamaged(kq_testbytes("s.b3d"));
    for (const std::string &s : kq_testdamaged(b3d(nodes.chunk("NODE", root.s).s)))
        inputs.push_back(s);
    kq_testreadsclean(inputs, "d.b3d", kq_converter3d_recordb3d);
}

// ---- the file of another program ----

TEST_F(kq_converter3db3d, the_wuson_model_reads_its_root_points_and_faces)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    // Scratch buffers may stay allocated between calls, so they are purged before both counts.
    // Otherwise a buffer kept by the reader would look like a leak.
    kq_scratchbuffer_purge();
    const int blocks = liveblocks();
    kq_timporter3d *r = kq_converter3d_recordb3d((dir + "/B3D/WusonBlitz.b3d").c_str());
    ASSERT_NE(r, nullptr);
    int points = 0, faces = 0;
    for (int i = 0; i < kq_testcount(r->object); i++) {
        points += kq_testcount(kq_testcell<object>(r->object, i)->vertex);
        faces += kq_testcount(kq_testcell<object>(r->object, i)->face);
    }
    EXPECT_STREQ(kq_testcell<object>(r->object, 0)->name, "ROOT");
    EXPECT_EQ(points, 2117);
    EXPECT_EQ(faces, 3732);
    kq_importer3d_free(r);
    // Converted at level 0, its progress windows drawn.
    host->framecap = 100000;
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    kq_tscn3d *scene = kq_converter3d_importb3d((dir + "/B3D/WusonBlitz.b3d").c_str());
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, 0)), "ROOT");
    // The scene has as many points and faces as the objects read above, so the conversion neither
    // merges nor drops any.
    EXPECT_EQ(kq_testscenesize(scene), (std::pair<int, int>{2117, 3732}));
    kq_scn3d_free(scene);
    // Reads every file below the directory whose extension is exactly .b3d. The contents are not
    // checked; these reads count towards the block comparison below.
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".b3d")
            kq_importer3d_free(kq_converter3d_recordb3d(entry.path().c_str()));
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks);
}
