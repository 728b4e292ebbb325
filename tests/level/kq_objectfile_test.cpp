/*
 * Checks the chunk savers and loaders of lights (LIGH), paths (PT3D) and path graphs (PATH). Free
 * functions build stored strings and nodes as writers of different versions laid them out; the
 * fixture builds full records, saves them to a file and loads bytes through a memory file. The
 * tests follow one pattern: save, load and save again must give the same bytes, while hand-made
 * chunks cover old versions, missing children and false counts. Records come back as plain
 * pointers, so a test frees what it builds or loads.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_octree.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::f32;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// A version child; chunk payloads below start with it, and leaving it out stands for version 0.
bytes vers(int v)
{
    return chunk("VERS", le32(v));
}

// The three stored string forms of a text.
bytes rawstring(const std::string &s)
{
    // The resize pads a short text with zeros and cuts a long one, so the result has the same
    // fixed size for any text.
    bytes b = s;
    b.resize(kq_filechunck_stringsize, '\0');
    return b;
}

// Two 16-bit sizes come before the data: the unpacked length with its closing zero, then the
// packed length. For "old" the first is 4.
bytes olderstring(const std::string &s)
{
    const bytes p = packed(s + '\0', 3);
    return le16(static_cast<int>(s.size()) + 1) + le16(static_cast<int>(p.size())) + p;
}

// Differs from the older form in two ways: the packed length takes 32 bits and not 16, and the
// data is packed with 6 as the second argument and not 3.
bytes packedstring(const std::string &s)
{
    const bytes p = packed(s + '\0', 6);
    return le16(static_cast<int>(s.size()) + 1) + le32(static_cast<int>(p.size())) + p;
}

// Picks the form by writer version: 6226 gives the raw form, 6227 to 8529 the older packed one,
// and 8530 or above the current one.
bytes stringof(int version, const std::string &s)
{
    return version < 6227 ? rawstring(s) : version < 8530 ? olderstring(s) : packedstring(s);
}

// Has to be the highest version the loaders accept: chunks marked with it are expected to load,
// and chunks marked with version + 1 to be refused as newer.
constexpr int version = 12548;

// A node of a hand-made NODE payload in the layout of the given writer.
struct storednode {
    // A link is a pair of target index and radius. For the way only the number of entries is
    // given; nodebytes makes up their values.
    std::string name;
    int index, id;
    float x, y, z, radius;
    int sector;
    std::vector<std::pair<int, float>> links;
    int nbway;
};

// Up to version 2051 the name takes exactly 256 raw bytes; later versions use the common string
// forms. The index word exists from 258 on, so for 257 the stored index is left out and everything
// after the name moves up by four bytes.
bytes nodebytes(int v, const storednode &n)
{
    bytes b = v <= 2051 ? rawstring(n.name).substr(0, 256) : stringof(v, n.name);
    if (v >= 258)
        b += le32(n.index);
    b += le32(n.id) + f32(n.x) + f32(n.y) + f32(n.z) + f32(n.radius) + le32(n.sector);
    b += le32(static_cast<int>(n.links.size()));
    for (const auto &l : n.links)
        b += le32(l.first) + f32(l.second);
    b += le32(n.nbway);
    // Way entry i stores i as its next node, 1.5, and a distance of 10 * i, so entry 3 holds 30,
    // the value the version test looks for.
    for (int i = 0; i < n.nbway; i++)
        b += le32(i) + f32(1.5f) + f32(10.0f * i);
    return b;
}

// Nodes on the corners of a square, for the octree builder.
void *nodeinsert(float x, float y, float z, float *sx, float *sy, float *sz, float *radius, int32_t *index,
                 void *user, int mode)
{
    // Answers the octree's questions about the graph passed as user. In node mode it looks for a
    // node that fits a cell; in position mode it gives the position of node *index, and in any
    // other mode its extent.
    auto *g = static_cast<kq_tpathfind *>(user);
    if (radius == nullptr && mode == kq_octree_callbackparamnode)
        return nullptr;
    if (mode == kq_octree_callbackparamnode) {
        // The scan starts at *index itself, or at 0 when it is negative. A node that fits is found
        // again if the caller passes the same index, so it has to be raised between calls.
        for (int i = *index < 0 ? 0 : *index; i < g->nbnode; i++) {
            const kq_tpathfindnode &n = g->node[i];
            // The distance from the cell's centre to the far side of the node on each axis. For a
            // node at 50 with radius 5 and a centre at 0 this is 55.
            const float d[3] = {std::fabs(n.posx - x) + n.radius, std::fabs(n.posy - y) + n.radius,
                                std::fabs(n.posz - z) + n.radius};
            // On entry sx, sy and sz hold the largest extent allowed; a node reaching past it on
            // one axis is skipped. On a match they are overwritten with the node's own reach, so
            // they serve as both input and output.
            if (d[0] > *sx || d[1] > *sy || d[2] > *sz)
                continue;
            *index = i;
            *sx = d[0];
            *sy = d[1];
            *sz = d[2];
            *radius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            return &g->node[i];
        }
        return nullptr;
    }
    // An index outside the node array leaves the outputs untouched.
    if (*index < 0 || *index >= g->nbnode)
        return nullptr;
    const kq_tpathfindnode &n = g->node[*index];
    const bool pos = mode == kq_octree_callbackparamposition;
    *sx = pos ? n.posx : n.radius;
    *sy = pos ? n.posy : n.radius;
    *sz = pos ? n.posz : n.radius;
    // The radius is set only together with the extent: a cube of half side 5 gives the square root
    // of 75, about 8.66. Position queries do not touch it.
    if (!pos)
        *radius = std::sqrt(3 * n.radius * n.radius);
    return nullptr;
}

// Gives the tests generic save and load steps plus one fully filled record of each kind. The
// savers and loaders are passed in as function pointers, so the same steps serve lights, paths,
// graphs and octrees.
class ObjectFile : public kq_chunkfilecapturetest {
protected:
    // Whether the last loadbytes call returned a record. It is kept apart because loadandfree
    // frees the record before it reports the result.
    bool lastloaded = false;
    // R stands for whatever the saver returns, which is ignored. The old file is removed first, so
    // the bytes read back are from this call alone.
    template <typename T, typename R> bytes savebytes(R (*saver)(T *, int), T *record)
    {
        int file = -1;
        kq_file_kill("c.bin");
        kq_file_open("c.bin", &file, 0);
        saver(record, file);
        kq_file_close(file);
        return readall("c.bin");
    }
    template <typename T> T *loadbytes(T *(*loader)(int, int, int), const bytes &b)
    {
        // A memory file: the byte-by-byte loops stay quick.
        kq_filememory_directinstall("l.bin", b.data(), static_cast<int>(b.size()));
        // The order matters: the memory file is installed before it is opened, and removed only
        // after the handle is closed. The same name is used again by the next call.
        int file = -1;
        kq_file_open("l.bin", &file, 1);
        T *record = loader(file, static_cast<int>(b.size()), 0);
        kq_file_close(file);
        kq_filememory_uninstall("l.bin");
        lastloaded = record != nullptr;
        return record;
    }
    // Loads one record of the kind (light, path, graph) and frees it: whether
    // one came back.
    bool loadandfree(int kind, const bytes &in)
    {
        // The comma runs the load first, then the free, and reads lastloaded last, so the flag
        // belongs to this load. A refused input passes null to the free function.
        if (kind == 0)
            return kq_light_free(loadbytes(kq_light_loadchunck, in)), lastloaded;
        if (kind == 1)
            return kq_path_free(loadbytes(kq_path_loadchunck, in)), lastloaded;
        return kq_pathfind_free(loadbytes(kq_pathfind_loadchunck, in)), lastloaded;
    }
    // Save, load, save: the same bytes.
    template <typename T, typename R>
    T *roundtrip(R (*saver)(T *, int), T *(*loader)(int, int, int), T *record)
    {
        // The first save is the reference. The loaded record goes back to the caller, who has to
        // free it; it is null when the load failed, and the second comparison is then left out.
        const bytes first = savebytes(saver, record);
        T *loaded = loadbytes(loader, first);
        EXPECT_NE(loaded, nullptr);
        if (loaded != nullptr) {
            EXPECT_EQ(savebytes(saver, loaded), first);
        }
        return loaded;
    }
    kq_tlight *fulllight()
    {
        kq_tlight *l = kq_light_new();
        kq_light_setname(l, "lamp");
        l->flags = 0x80000016u;
        kq_light_setfirstpos(l, 1.5f, -2.0f, 3.25f);
        // The current position differs from the first position on purpose, so the test can tell
        // which of the two is stored and what saving does to the other.
        kq_light_setpos(l, 9.0f, 9.0f, 9.0f);
        kq_light_setradius(l, 640.5f);
        // Blue is 300, more than a byte holds, so a colour stored or clamped as a byte would show
        // up as a difference.
        kq_light_setcolor(l, 10, 20, 300);
        kq_light_setanimtype(l, kq_light_animpulse);
        kq_light_setanimlowcolor(l, 1, 2, 3);
        kq_light_setanimhighcolor(l, 4, 5, 6);
        kq_light_setanimfrequency(l, 77);
        kq_light_sethalomaterialname(l, "halo_mat");
        kq_light_sethalomaterial(l, 5);
        kq_light_sethaloradius(l, 12.5f);
        kq_light_sethalodistance(l, 900.0f);
        kq_light_setlensflarematerialname(l, "flare_mat");
        kq_light_setlensflarematerial(l, 6);
        kq_light_setlensflareradius(l, 3.0f);
        kq_light_setlensflareangle(l, 100, -8191);
        // The sector and animation state, like the two material numbers above, are set to non-zero
        // values so that the test can see them dropped by the file.
        l->currentsector = 4;
        l->animstate = 9;
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "speed", "12", "");
        kq_light_setfield(l, f);
        return l;
    }
    kq_tpath *fullpath()
    {
        kq_tpath *p = kq_path_new();
        kq_path_setname(p, "patrol");
        p->collisionid = 0x30;
        // The top bit is set, so the value tests that the speed comes back as the same unsigned
        // word.
        p->animationspeed = 0xfffe0001u;
        // Sector and count are running state: both are non-zero here and expected to be 0 after
        // loading.
        p->sector = 3;
        p->count = 12.0f;
        kq_array_create(&p->nbkey, reinterpret_cast<void **>(&p->key), sizeof(kq_tquatern), 3);
        // The keys differ in most values: key 2 is {20, -1, 2.5, 200, 8191, 0, 2.25}. The first
        // three are the position, the next three the angles, and 8191 is the last whole angle
        // within a turn.
        for (int k = 0; k < 3; k++)
            p->key[k] = {10.0f * k, -1.0f, 2.5f, 100.0f * k, 8191.0f, 0.0f, 0.25f + k};
        return p;
    }
    // Four nodes, each linked to the next, full way rows, a built octree.
    kq_tpathfind *fullgraph()
    {
        kq_tpathfind *g = kq_pathfind_new();
        kq_pathfind_setname(g, "graph");
        g->flags = kq_pathfind_flagway | 0x40;
        kq_array_create(&g->nbnode, reinterpret_cast<void **>(&g->node), sizeof(kq_tpathfindnode), 4);
        for (int i = 0; i < 4; i++) {
            kq_tpathfindnode &n = g->node[i];
            std::snprintf(n.name, sizeof n.name, "node%d", i);
            n.id = 7;
            n.index = i;
            // The corners are (-50, -50), (50, -50), (-50, 50) and (50, 50) in x and z, with y
            // left at 0.
            n.posx = i % 2 == 0 ? -50.0f : 50.0f;
            n.posz = i < 2 ? -50.0f : 50.0f;
            n.radius = 5.0f;
            // Node 0 gets sector -1, so a negative sector goes through the file as well.
            n.sector = i - 1;
            kq_array_create(&n.nblink, reinterpret_cast<void **>(&n.link), sizeof(kq_tpathfindlink), 1);
            // The links form a ring: node 3 leads back to node 0, and the link radius is 2 plus
            // the node's number.
            n.link[0] = {(i + 1) % 4, 2.0f + i};
            kq_array_create(&n.nbway, reinterpret_cast<void **>(&n.way), sizeof(kq_tpathfindway), 4);
            // A row has one entry for each node of the graph. The entry for the node itself has -1
            // as its next step; the others all go through the following node in the ring.
            for (int k = 0; k < 4; k++)
                n.way[k] = {k == i ? -1 : (i + 1) % 4, 2.0f, 100.0f * k};
        }
        // The cube reaches 60 from the centre on each axis, while the nodes reach 55, so
        // nodeinsert finds that all four fit into the root.
        kq_toctree *t = kq_octree_new(0, 0, 0, 60, 60, 60, 10, nodeinsert, g);
        EXPECT_NE(t, nullptr);
        if (t != nullptr) {
            // The octree is copied by value into the graph and only the outer struct is freed, so
            // its inner arrays now belong to the graph. Pointers are updated last, against the
            // copy that stays.
            g->octree = *t;
            kq_mem_dealloc(t);
            kq_octree_updatepointer(&g->octree, kq_pathfind_updateoctreecallback, g);
        }
        return g;
    }
    // The octree items of a graph point at its own nodes.
    void expectpointed(kq_tpathfind *g)
    {
        // Counting the items keeps the check from passing on an empty tree. The bound is at least
        // 4 and not exactly 4, as a node may be included in more than one cell.
        int items = 0;
        for (int i = 0; i < g->octree.nbnode; i++)
            for (int k = 0; k < g->octree.node[i].nbinclude; k++) {
                const kq_toctreeitem &it = g->octree.node[i].include[k];
                EXPECT_EQ(it.pointer, &g->node[it.id]);
                items++;
            }
        EXPECT_GE(items, 4);
    }
    bytes octreebytes(kq_toctree *t) { return savebytes(kq_octree_savechunck, t); }
};

TEST_F(ObjectFile, a_light_comes_back_byte_for_byte_without_its_running_state)
{
    kq_tlight *l = fulllight();
    kq_tlight *c = roundtrip(kq_light_savechunck, kq_light_loadchunck, l);
    // The current position was 9, 9, 9 before the save, so saving itself puts the live light back
    // at its first position. Code that saves a light in use has to expect this.
    EXPECT_EQ(l->posx, 1.5f);
    EXPECT_EQ(l->posz, 3.25f);
    ASSERT_NE(c, nullptr);
    kq_light_free(c);
    // The light is loaded a second time to look at its fields one by one, since the byte
    // comparison alone would miss a value that both saves leave out.
    c = loadbytes(kq_light_loadchunck, savebytes(kq_light_savechunck, l));
    EXPECT_STREQ(c->name, "lamp");
    EXPECT_EQ(c->flags, 0x80000016u);
    EXPECT_EQ(c->firstposy, -2.0f);
    // The current position is not taken from the first position on loading: it stays zero until
    // something sets it.
    EXPECT_EQ(c->posx + c->posy + c->posz, 0.0f);
    EXPECT_EQ(c->radius, 640.5f);
    EXPECT_EQ(c->blue, 300);
    EXPECT_EQ(c->animtype, kq_light_animpulse);
    EXPECT_EQ(c->animlowred + c->animlowgreen + c->animlowblue, 6);
    EXPECT_EQ(c->animhighblue, 6);
    EXPECT_EQ(c->animfrequency, 77);
    EXPECT_STREQ(c->halomaterialname, "halo_mat");
    EXPECT_EQ(c->haloradius, 12.5f);
    EXPECT_EQ(c->halodistance, 900.0f);
    EXPECT_STREQ(c->lensflarematerialname, "flare_mat");
    EXPECT_EQ(c->lensflareradius, 3.0f);
    EXPECT_EQ(c->lensflareanglex, 100);
    EXPECT_EQ(c->lensflareangley, -8191);
    // The material names are stored but their numbers are not, so these are 0 here although the
    // source light had 5 and 6.
    EXPECT_EQ(c->halomaterial + c->lensflarematerial + c->currentsector + c->animstate, 0);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(c->field, "speed"), "12");
    EXPECT_TRUE(capture.console.empty());
    kq_light_free(c);
    kq_light_free(l);
    // No sheet: an empty FIEL, read back as none.
    kq_tlight *bare = kq_light_new();
    kq_tlight *b = roundtrip(kq_light_savechunck, kq_light_loadchunck, bare);
    EXPECT_EQ(b->field, nullptr);
    // A new light starts with radius 1000, and that value goes through the file. A light whose
    // chunk has no RADS gets 0 instead, as the next test shows.
    EXPECT_EQ(b->radius, 1000.0f);
    kq_light_free(b);
    kq_light_free(bare);
    // A null light still writes its outer chunk, with nothing in it.
    EXPECT_EQ(savebytes(kq_light_savechunck, static_cast<kq_tlight *>(nullptr)), chunk("LIGH", ""));
}

TEST_F(ObjectFile, a_light_of_name_alone_is_zeroed_and_names_follow_the_version)
{
    // The versions lie on both sides of the changes at 6227 and 8530. The row with version 0
    // leaves the VERS chunk out, which must read like the raw form.
    struct {
        int version;
        bytes name;
    } cases[] = {
        {0, rawstring("old")},
        {6226, rawstring("old")},
        {6227, olderstring("old")},
        {8529, olderstring("old")},
        {8530, packedstring("old")},
        {version, packedstring("old")},
    };
    for (const auto &c : cases) {
        const bytes b = chunk("LIGH", (c.version != 0 ? vers(c.version) : "") + chunk("NAME", c.name));
        kq_tlight *l = loadbytes(kq_light_loadchunck, b);
        ASSERT_NE(l, nullptr) << c.version;
        EXPECT_STREQ(l->name, "old") << c.version;
        // Missing children give zeros and not the defaults of kq_light_new, whose radius would be
        // 1000.
        EXPECT_EQ(l->radius, 0.0f);
        EXPECT_EQ(l->red + l->green + l->blue, 0);
        EXPECT_EQ(l->field, nullptr);
        kq_light_free(l);
    }
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(ObjectFile, short_light_children_give_only_the_values_they_hold)
{
    // Each child here stops early: COLO after red, HALO after the radius, ANIM after the low red,
    // and FLAR holds three bytes, too few for a name. NAME is left out altogether, and the light
    // still loads.
    const bytes b = chunk("LIGH", vers(version) + chunk("COLO", le32(5)) + chunk("RADS", f32(7.0f)) +
                                      chunk("HALO", packedstring("h") + f32(2.0f)) +
                                      chunk("FLAR", bytes(3, '\x7f')) + chunk("ANIM", le32(2) + le32(9)));
    kq_tlight *l = loadbytes(kq_light_loadchunck, b);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->red, 5);
    EXPECT_EQ(l->green + l->blue, 0);
    EXPECT_EQ(l->radius, 7.0f);
    EXPECT_STREQ(l->halomaterialname, "h");
    EXPECT_EQ(l->haloradius, 2.0f);
    EXPECT_EQ(l->halodistance, 0.0f);
    EXPECT_STREQ(l->lensflarematerialname, "");
    EXPECT_EQ(l->lensflareradius, 0.0f);
    // The two words of ANIM fill the first two fields, type 2 and low red 9. The fields after them
    // stay 0, and a short child does not disturb its neighbours.
    EXPECT_EQ(l->animtype, 2);
    EXPECT_EQ(l->animlowred, 9);
    EXPECT_EQ(l->animlowgreen + l->animfrequency, 0);
    kq_light_free(l);
}

TEST_F(ObjectFile, halo_and_flare_names_are_older_packed_before_8530)
{
    const std::string long100(100, 'h');
    // Version 6000 is older than the packed NAME form, yet its halo and flare names are packed
    // already, so these two children switch form only once, at 8530. The name of a hundred letters
    // must come back cut to fit its field.
    struct {
        int version;
        bytes halo, flare;
        const char *haloname, *flarename;
    } cases[] = {
        {8529, olderstring("glow"), olderstring("star"), "glow", "star"},
        {6000, olderstring("glow"), olderstring(long100), "glow", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
        {8530, packedstring("glow"), packedstring("star"), "glow", "star"},
        // The current form read as the older one is not the name.
        {8529, packedstring("glow"), packedstring("star"), "", ""},
    };
    for (const auto &c : cases) {
        const bytes b = chunk("LIGH", vers(c.version) + chunk("HALO", c.halo + f32(4.0f) + f32(8.0f)) +
                                          chunk("FLAR", c.flare + f32(2.0f) + le32(3) + le32(-4)));
        kq_tlight *l = loadbytes(kq_light_loadchunck, b);
        ASSERT_NE(l, nullptr);
        // An empty expected name marks the row with the wrong form. Its packed length has 32 bits,
        // of which the older reader takes the low 16 and then starts the data two bytes too soon,
        // so the text cannot be "glow".
        if (c.haloname[0] != 0) {
            EXPECT_STREQ(l->halomaterialname, c.haloname) << c.version;
            EXPECT_STREQ(l->lensflarematerialname, c.flarename) << c.version;
            // The numbers after the name are checked as well: they come out right only if the
            // reader moved past the whole stored name, including the part cut off for being too
            // long.
            EXPECT_EQ(l->haloradius, 4.0f);
            EXPECT_EQ(l->halodistance, 8.0f);
            EXPECT_EQ(l->lensflareradius, 2.0f);
            EXPECT_EQ(l->lensflareanglex, 3);
            EXPECT_EQ(l->lensflareangley, -4);
        } else {
            EXPECT_STRNE(l->halomaterialname, "glow");
        }
        // Holds for the wrong form too: whatever the unpacking produces, the name has to end
        // inside its field.
        EXPECT_LT(std::strlen(l->halomaterialname), size_t(kq_light_materialnamesize));
        kq_light_free(l);
    }
}

TEST_F(ObjectFile, a_path_comes_back_byte_for_byte_and_old_keys_drop_their_fourth_word)
{
    kq_tpath *p = fullpath();
    kq_tpath *c = roundtrip(kq_path_savechunck, kq_path_loadchunck, p);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "patrol");
    EXPECT_EQ(c->collisionid, 0x30);
    EXPECT_EQ(c->animationspeed, 0xfffe0001u);
    // The source path had sector 3 and count 12; neither is stored.
    EXPECT_EQ(c->sector + c->count, 0.0f);
    ASSERT_EQ(c->nbkey, 3);
    // The keys are compared as raw memory, so a changed last bit in a float is noticed.
    EXPECT_EQ(std::memcmp(c->key, p->key, 3 * sizeof(kq_tquatern)), 0);
    kq_path_free(c);
    kq_path_free(p);
    EXPECT_EQ(savebytes(kq_path_savechunck, static_cast<kq_tpath *>(nullptr)), chunk("PT3D", ""));
    // A 6245 writer's 32-byte keys.
    bytes keys;
    // Word w of key k holds 10 * k + w, so a value tells where it was stored: key 1 has 10 to 17.
    for (int k = 0; k < 2; k++)
        for (int w = 0; w < 8; w++)
            keys += f32(static_cast<float>(10 * k + w));
    const bytes old = chunk("PT3D", vers(6245) + chunk("PACK", le32(0)) + chunk("NAME", olderstring("o")) +
                                        chunk("NQUT", le32(2)) + chunk("QUAT", keys));
    kq_tpath *o = loadbytes(kq_path_loadchunck, old);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->nbkey, 2);
    EXPECT_STREQ(o->name, "o");
    // The word 13, fourth in the stored key, is gone and the rest closes up to seven floats.
    // Checking key 1 and not key 0 also proves that the reader steps 32 bytes from key to key.
    const kq_tquatern expect = {10, 11, 12, 14, 15, 16, 17};
    EXPECT_EQ(std::memcmp(&o->key[1], &expect, sizeof expect), 0);
    kq_path_free(o);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(ObjectFile, a_path_refuses_a_missing_pack_and_key_counts_its_chunk_cannot_hold)
{
    const bytes head = vers(version) + chunk("PACK", le32(0));
    // One key in the current form, seven floats of four bytes. Filled with 1s, the floats are tiny
    // positive numbers, so the angles lie within a turn and cause no warning of their own.
    const bytes key28(28, '\x01');
    // One key is stored, so a count of 1 fits, while 2 would need 56 bytes. The largest int checks
    // that the size test does not overflow. A count without QUAT is damage, but QUAT without a
    // count simply gives no keys and no warning.
    struct {
        bytes body;
        int nbkey;
        bool warned;
    } cases[] = {
        {chunk("NQUT", le32(1)) + chunk("QUAT", key28), 1, false},
        {chunk("NQUT", le32(-1)) + chunk("QUAT", key28), 0, true},
        {chunk("NQUT", le32(2)) + chunk("QUAT", key28), 0, true},
        {chunk("NQUT", le32(0x7fffffff)) + chunk("QUAT", key28), 0, true},
        {chunk("NQUT", le32(1)), 0, true},
        {chunk("QUAT", key28), 0, false},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        kq_tpath *p = loadbytes(kq_path_loadchunck, chunk("PT3D", head + c.body));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->nbkey, c.nbkey);
        // The array pointer is null exactly when the count is 0, so no empty allocation is left
        // behind.
        EXPECT_EQ(p->key == nullptr, c.nbkey == 0);
        EXPECT_EQ(capture.console,
                  c.warned ? std::vector<std::string>{"kq_path_loadchunck() warning: damaged key count."}
                           : std::vector<std::string>{});
        kq_path_free(p);
    }
    capture.console.clear();
    // PACK is required: without it the path is refused, and nothing is printed about the reason.
    EXPECT_EQ(loadbytes(kq_path_loadchunck, chunk("PT3D", vers(version) + chunk("NQUT", le32(0)))), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// Key angles are played as ints: one no int holds, or outside a turn, is
// made the whole angle within one turn that kq_path_setkey keeps.
TEST_F(ObjectFile, a_path_key_angle_outside_a_turn_is_made_whole_within_it)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct stored {
        float x, y, z;
    };
    const stored angles[] = {{nan, 1e30f, -1e30f}, {inf, -3.0f, 8192.5f}, {100.5f, 0.0f, 8191.0f}};
    // Values that no int holds become 0. Out of range, -3 turns into 8189, which is 8192 - 3, and
    // 8192.5 loses its fraction and wraps to 0. The third key lies within the turn and keeps its
    // half, so a good angle is not rounded.
    const stored fixed[] = {{0, 0, 0}, {0, 8189, 0}, {100.5f, 0, 8191}};
    for (int v : {version, 6245}) {
        SCOPED_TRACE(v);
        bytes keys;
        // Version 6245 has an extra word, here 9, between position and angles. Both layouts must
        // lead to the same fixed keys.
        for (const stored &a : angles)
            keys += f32(1) + f32(2) + f32(3) + (v == 6245 ? f32(9) : bytes()) + f32(a.x) + f32(a.y) + f32(a.z) +
                    f32(0.5f);
        const bytes file = chunk("PT3D", vers(v) + chunk("PACK", le32(0)) + chunk("NAME", stringof(v, "p")) +
                                             chunk("SPED", le32(65536)) + chunk("NQUT", le32(3)) +
                                             chunk("QUAT", keys));
        capture.console.clear();
        kq_tpath *p = loadbytes(kq_path_loadchunck, file);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->nbkey, 3);
        // One line covers the whole path, although five angles in two keys needed fixing.
        EXPECT_EQ(capture.console, std::vector<std::string>{"kq_path_loadchunck() warning: key angles fixed."});
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(p->key[k].x, fixed[k].x) << k;
            EXPECT_EQ(p->key[k].y, fixed[k].y) << k;
            EXPECT_EQ(p->key[k].z, fixed[k].z) << k;
            EXPECT_EQ(p->key[k].posx, 1.0f);
            float x, y, z;
            int ax, ay, az;
            // kq_path_getkey gives the angles as ints, so the 100.5 kept in the third key is read
            // as 100.
            kq_path_getkey(p, k, &x, &y, &z, &ax, &ay, &az);
            EXPECT_EQ(ax, static_cast<int>(fixed[k].x)) << k;
            EXPECT_EQ(ay, static_cast<int>(fixed[k].y)) << k;
            EXPECT_EQ(az, static_cast<int>(fixed[k].z)) << k;
        }
        // Between the first two keys, and between the last and the first.
        for (float count : {0.5f, 2.5f}) {
            float x, y, z;
            // The start value -1 is out of the allowed range, so an angle that is never written
            // fails the check.
            int ax = -1, ay = -1, az = -1;
            kq_path_setcount(p, count);
            kq_path_getcurrentkey(p, &x, &y, &z, &ax, &ay, &az);
            for (int a : {ax, ay, az}) {
                // Between two keys the angle may run past the end of a turn, so anything below two
                // turns is accepted, but never a negative one.
                EXPECT_GE(a, 0) << count;
                EXPECT_LT(a, 2 * kq_math_nbangle) << count;
            }
        }
        kq_path_free(p);
    }
}

TEST_F(ObjectFile, missing_and_newer_chunks_print_their_line_and_give_nothing)
{
    // One above the accepted version. It is the first child of its chunk, and the loader is
    // expected to give up without reporting the children that are missing as well.
    const bytes newer = vers(version + 1);
    struct {
        const char *what;
        // The number is the kind that loadandfree takes: 0 for a light, 1 for a path, 2 for a
        // graph.
        int kind;
        bytes in;
        std::vector<std::string> lines;
    } cases[] = {
        {"light missing", 0, chunk("PT3D", ""), {"kq_light_loadchunck() error: [LIGH] not found!"}},
        {"light newer", 0, chunk("LIGH", newer), {"kq_light_loadchunck() warning: newer version found."}},
        {"path missing", 1, chunk("LIGH", ""), {"kq_path_loadchunck() error: [PT3D] not found!"}},
        {"path newer", 1, chunk("PT3D", newer + chunk("PACK", le32(0))),
         {"kq_path_loadchunck() warning: newer version found."}},
        {"graph missing", 2, chunk("PT3D", ""), {"kq_pathfind_loadchunck() error: [PATH] not found!"}},
        {"graph newer", 2, chunk("PATH", newer), {"kq_pathfind_loadchunck() warning: newer version found."}},
        {"graph without version", 2, chunk("PATH", chunk("NAME", packedstring("g")) + chunk("NODE", le32(0))), {}},
        {"graph without name", 2, chunk("PATH", vers(version) + chunk("NODE", le32(0))), {}},
        {"graph without nodes", 2, chunk("PATH", vers(version) + chunk("NAME", packedstring("g"))),
         {"kq_pathfind_loadchunck() error: [NODE] not found in [PATH]!"}},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        EXPECT_FALSE(loadandfree(c.kind, c.in)) << c.what;
        // The graph rows without a version or a name are refused with no line at all, so a caller
        // has to look at the null result and cannot rely on the console.
        EXPECT_EQ(capture.console, c.lines) << c.what;
    }
}

TEST_F(ObjectFile, a_graph_comes_back_byte_for_byte_with_its_octree_pointing_at_its_nodes)
{
    kq_tpathfind *g = fullgraph();
    kq_tpathfind *c = roundtrip(kq_pathfind_savechunck, kq_pathfind_loadchunck, g);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "graph");
    EXPECT_EQ(c->flags, kq_pathfind_flagway | 0x40);
    ASSERT_EQ(c->nbnode, 4);
    EXPECT_STREQ(c->node[3].name, "node3");
    // The last link closes the ring, so its target is 0 and not 4.
    EXPECT_EQ(c->node[3].link[0].target, 0);
    EXPECT_EQ(c->node[2].link[0].radius, 4.0f);
    EXPECT_EQ(c->node[0].sector, -1);
    ASSERT_EQ(c->node[1].nbway, 4);
    EXPECT_EQ(c->node[1].way[1].next, -1);
    EXPECT_EQ(c->node[1].way[3].distance, 300.0f);
    EXPECT_EQ(c->octree.nbnode, g->octree.nbnode);
    // The addresses in the stored tree cannot be valid for the loaded graph, so the loader has to
    // set them again to the new nodes.
    expectpointed(c);
    EXPECT_TRUE(capture.console.empty());
    kq_pathfind_free(c);
    // Without a built way the stored tree is dropped.
    g->flags = 0;
    kq_tpathfind *d = loadbytes(kq_pathfind_loadchunck, savebytes(kq_pathfind_savechunck, g));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->octree.nbnode, 0);
    EXPECT_EQ(d->octree.node, nullptr);
    // Clearing the flags drops the octree only; the way rows are still read in full.
    EXPECT_EQ(d->node[0].nbway, 4);
    kq_pathfind_free(d);
    kq_pathfind_free(g);
    EXPECT_EQ(savebytes(kq_pathfind_savechunck, static_cast<kq_tpathfind *>(nullptr)), chunk("PATH", ""));
}

TEST_F(ObjectFile, old_graphs_follow_their_version)
{
    kq_tpathfind *built = fullgraph();
    // The tree comes from another graph with four nodes. This works because its items are tied to
    // nodes by id, so the same bytes can go into each hand-made graph below.
    const bytes otre = octreebytes(&built->octree);
    kq_pathfind_free(built);
    struct {
        int version;
        bool otre;
        int octreenodes;
        uint32_t flags;
        // Expected index of node 1. The file holds 9, but before 258 there is no index word and
        // the node gets its place in the array, 1.
        int index1;
        float way03; // the stored 30, or the rebuilt first step 0 -> 1
        std::vector<std::string> lines;
    } cases[] = {
        {256, true, -1, 0x41, 1, 1.0f, {}},
        {257, true, -1, 0x41, 1, 30.0f, {}},
        {257, false, 0, 0x41, 1, 30.0f, {"kq_octree_loadchunck() error: [OTRE] not found!"}},
        {258, true, -1, 0x41, 9, 30.0f, {}},
        {2051, true, -1, 0x41, 9, 30.0f, {}},
        {6226, true, -1, 0x41, 9, 30.0f, {}},
        {8530, true, -1, 0x41, 9, 30.0f, {}},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        bytes nodes = le32(4);
        // Node 1 has index 9, apart from its place, and node 2 has radius -1, which must become
        // 200. The nodes stand one unit apart along x and link to the next in a ring, so a rebuilt
        // first step measures 1.
        for (int i = 0; i < 4; i++)
            nodes += nodebytes(c.version, {"n" + std::to_string(i), i == 1 ? 9 : i, 2, 1.0f * i, 0.0f, 0.0f,
                                           i == 2 ? -1.0f : 30.0f, 0, {{(i + 1) % 4, 3.0f}}, 4});
        const bytes in = chunk("PATH", vers(c.version) + chunk("NAME", stringof(c.version, "g")) +
                                           chunk("FLAG", le32(0x41)) + chunk("NODE", nodes) + (c.otre ? otre : ""));
        kq_tpathfind *g = loadbytes(kq_pathfind_loadchunck, in);
        ASSERT_NE(g, nullptr) << c.version;
        EXPECT_STREQ(g->name, "g");
        EXPECT_EQ(g->flags, c.flags) << c.version;
        ASSERT_EQ(g->nbnode, 4) << c.version;
        EXPECT_STREQ(g->node[3].name, "n3");
        EXPECT_EQ(g->node[1].index, c.index1) << c.version;
        EXPECT_EQ(g->node[2].radius, 200.0f);
        EXPECT_EQ(g->node[1].radius, 30.0f);
        EXPECT_EQ(g->node[3].posx, 3.0f);
        EXPECT_EQ(g->node[3].link[0].target, 0);
        EXPECT_EQ(g->node[0].nbway, 4);
        // Version 256 ignores the stored way and works it out again: the 30 in the file is
        // replaced by 1, the length of the step from node 0 to node 1. From 257 on the stored 30
        // stays.
        EXPECT_EQ(g->node[0].way[3].distance, c.way03) << c.version;
        // A negative expected count means that the tree must be there and point at the graph's
        // nodes. Without OTRE the graph still loads, with its way and flags kept and an empty
        // tree.
        if (c.octreenodes < 0)
            expectpointed(g);
        else
            EXPECT_EQ(g->octree.nbnode, 0) << c.version;
        EXPECT_EQ(capture.console, c.lines) << c.version;
        kq_pathfind_free(g);
    }
}

TEST_F(ObjectFile, a_graph_refuses_counts_its_nodes_cannot_hold)
{
    // Builds a node whose counts may disagree with what follows them. Way entries are written only
    // for counts below 100, so a huge count stays a bare claim with no data behind it.
    auto node = [](int nblink, int nbway, std::vector<std::pair<int, float>> links = {}) {
        bytes b = nodebytes(version, {"n", 0, 1, 0, 0, 0, 1, 0, links, 0});
        // Replace the stored counts.
        b.resize(b.size() - 4 - 8 * links.size() - 4);
        b += le32(nblink);
        for (const auto &l : links)
            b += le32(l.first) + f32(l.second);
        b += le32(nbway);
        for (int i = 0; i < nbway && nbway < 100; i++)
            b += le32(i) + f32(0) + f32(0);
        return b;
    };
    // An empty tree is stored with each graph, so the loader does not add its line about a missing
    // OTRE to the ones being checked.
    kq_toctree empty = {};
    const bytes otre = octreebytes(&empty);
    const std::string counts = "kq_pathfind_loadchunck() warning: damaged count.";
    const std::string fewer = "kq_pathfind_loadchunck() warning: fewer nodes than counted.";
    const std::string row = "kq_pathfind_loadchunck() warning: way row of a wrong size dropped.";
    // A bad node count gives no nodes. A bad count inside a node ends the reading there, so the
    // nodes before it are kept, and the two warnings come in that order. In the row with negative
    // links the second node is sound but lost too.
    struct {
        const char *what;
        bytes nodes;
        int nbnode;
        std::vector<std::string> lines;
    } cases[] = {
        {"negative nodes", le32(-1) + node(0, 0), 0, {counts}},
        {"too many nodes", le32(1000) + node(0, 0), 0, {counts}},
        {"cut second node", le32(2) + node(0, 0) + node(0, 0).substr(0, node(0, 0).size() - 2), 1, {fewer}},
        {"negative links", le32(2) + node(-1, 0) + node(0, 0), 0, {counts, fewer}},
        {"too many links", le32(1) + node(50, 0), 0, {counts, fewer}},
        {"link targets kept", le32(1) + node(1, 0, {{99, 1.0f}}), 1, {}},
        {"short way row", le32(2) + node(0, 1) + node(0, 2), 2, {row}},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        const bytes in = chunk("PATH", vers(version) + chunk("NAME", packedstring("g")) + chunk("NODE", c.nodes) + otre);
        kq_tpathfind *g = loadbytes(kq_pathfind_loadchunck, in);
        ASSERT_NE(g, nullptr) << c.what;
        EXPECT_EQ(g->nbnode, c.nbnode) << c.what;
        EXPECT_EQ(g->node == nullptr, c.nbnode == 0) << c.what;
        EXPECT_EQ(capture.console, c.lines) << c.what;
        // The extra checks are chosen by the text of the case, so renaming a case here means
        // renaming it above, or its checks silently stop running. Target 99 is kept although the
        // graph has one node: the loader does not check link targets.
        if (std::string(c.what) == "link targets kept") {
            EXPECT_EQ(g->node[0].link[0].target, 99);
        }
        // A way row needs as many entries as the graph has nodes. With two nodes, the row of 1 is
        // dropped and the row of 2 is kept, so one wrong row costs neither its node nor the other
        // rows.
        if (std::string(c.what) == "short way row") {
            EXPECT_EQ(g->node[0].nbway, 0);
            EXPECT_EQ(g->node[0].way, nullptr);
            EXPECT_EQ(g->node[1].nbway, 2);
        }
        kq_pathfind_free(g);
    }
}

TEST_F(ObjectFile, truncated_and_flipped_chunks_never_harm)
{
    kq_tlight *l = fulllight();
    kq_tpath *p = fullpath();
    kq_tpathfind *g = fullgraph();
    // The order in this array has to match the kinds of loadandfree, as the loop below uses its
    // counter for both.
    const bytes files[] = {savebytes(kq_light_savechunck, l), savebytes(kq_path_savechunck, p),
                           savebytes(kq_pathfind_savechunck, g)};
    kq_light_free(l);
    kq_path_free(p);
    kq_pathfind_free(g);
    for (int kind = 0; kind < 3; kind++) {
        const bytes &file = files[kind];
        // Whether a shortened input loads is not checked, because many of them rightly do; what
        // counts is that loading and freeing end well. The full length is left out.
        for (size_t n = 0; n < file.size(); n++)
            loadandfree(kind, file.substr(0, n));
        for (size_t at = 0; at < file.size(); at++) {
            bytes in = file;
            // The bit follows the position: byte 13 has bit 5 flipped, since 13 % 8 is 5. The copy
            // is made anew each time, so only one bit is ever wrong.
            in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
            loadandfree(kind, in);
        }
    }
}

} // namespace
