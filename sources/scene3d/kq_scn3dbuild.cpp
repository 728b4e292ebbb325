/*
 * Adds faces and objects to a scene while it runs and keeps its parent and child links. A face
 * travels as one stream of words: a header with two counts, the corners, then the attributes,
 * which the simple calls write in that order and kq_scn3d_insertobj3dface reads back. The whole
 * size is checked before the points, corners and faces grow, and a failed growth is undone, so the
 * three arrays stay in step. Each link is held twice, as the child's parent index and as a cell in
 * the parent's child list or the scene's roots, and both sides must change together.
 */
#include "kq_scn3d.h"

#include <cstdint>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr const char *source = "kq_scn3dbuild";
constexpr const char *errorstream = "kq_scn3d_insertobj3dface() error!";
constexpr const char *errornbpoint = "kq_scn3d_insertobj3dface() error in nbpoint!";
constexpr const char *errornbchannel = "kq_scn3d_insertobj3dface() error in nbchannel!";

// The sizes below are in stream words. The header is the point and channel counts, the trailer is
// effect channel, smoothing group and double side, and a channel block is material, shader and
// four colour parts.
constexpr int streamword = kq_stream_intsize;
constexpr int headerbytes = 2 * streamword;
constexpr int trailerbytes = 3 * streamword;
constexpr int channelbytes = 6 * streamword;
// The last shader type the renderer's tables have an entry for.
constexpr int shadermax = 25;

// A corner is x, y, z, four colour parts and a u, v pair for each channel: 9 words with one
// channel, 7 with none. The result is 64-bit so that multiplying it by the point count cannot
// overflow an int.
constexpr int64_t cornerbytes(int nbchannel)
{
    return static_cast<int64_t>(7 + 2 * nbchannel) * streamword;
}

// The array helpers take an untyped cell pointer by address, so that they can store a new block
// address in it when the array moves.
template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

// Reads the face stream's words in place, never past the checked size.
struct facereader {
    // The next unread word. Nothing here tests the end, so the caller must have compared the
    // stream size with the full need before reading past the header.
    const uint8_t *p;
    int readint()
    {
        const uint32_t v = kq_stream_loadbig(p, streamword);
        p += streamword;
        return static_cast<int32_t>(v);
    }
    // The bits are copied, not converted: the word 0x3F800000 reads as 1.0.
    float readfloat()
    {
        const uint32_t v = kq_stream_loadbig(p, streamword);
        p += streamword;
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
};

// Limits a mapping coordinate to the range on both sides, an infinity ending at the limit of its
// sign.
float coordmap(float v)
{
    // NaN fails both tests and reads as 0.
    return v >= -kq_obj3d_coordmapmax ? (v <= kq_obj3d_coordmapmax ? v : kq_obj3d_coordmapmax)
                                      : (v < -kq_obj3d_coordmapmax ? -kq_obj3d_coordmapmax : 0.0f);
}

// kq_render_flag has entries for the types in use only.
uint8_t shadertype(int shader)
{
    // The range is tested on the int, before the cast: 26 and -1 become the unknown type, and 256
    // cannot wrap round to type 0.
    return static_cast<uint8_t>(shader >= 0 && shader <= shadermax ? shader
                                                                              : kq_scn3d_facestreamshaderunknown);
}

// The mapping effects index the corner coordinates by this channel.
uint8_t effectchannel(int channel)
{
    return static_cast<uint8_t>(channel >= 0 && channel < kq_obj3d_nbchannel ? channel
                                                                              : kq_obj3d_effectchanneldefault);
}

// Index of the first occurrence of value, -1 when absent.
int findcell(int nb, const int32_t *cells, int value)
{
    // A null list counts as empty whatever nb says.
    for (int k = 0; cells != nullptr && k < nb; k++)
        if (cells[k] == value)
            return k;
    return -1;
}

// Adds value at the end of the list without looking for a duplicate. On false no cell was had and
// the caller must leave its links as they are.
bool appendindex(int32_t *nb, int32_t **cells, int value)
{
    int32_t *cell = static_cast<int32_t *>(
        kq_array_insertcellenddebug(nb, asarray(cells), sizeof(int32_t), source, __LINE__));
    if (cell == nullptr)
        return false;
    *cell = value;
    return true;
}

// Takes out the first occurrence only, and does nothing when there is none. kq_scn3d_linkobj3d
// counts on a later duplicate staying.
void removeindex(int32_t *nb, int32_t **cells, int value)
{
    const int k = findcell(*nb, *cells, value);
    if (k >= 0)
        kq_array_deletecelldebug(nb, asarray(cells), sizeof(int32_t), k, source, __LINE__);
}

// The list the object is held in: its parent's children, or the roots.
void holder(kq_tscn3d *s, int index, int32_t **nb, int32_t ***cells)
{
    // Any parent index outside the scene, not just -1, leads to the roots. The addresses handed
    // back point into the scene and its object array, so they hold only until that array moves.
    const int p = s->obj3d[index].parent;
    if (kq_scn3d_isobj3dindex(s, p)) {
        *nb = &s->obj3d[p].nbchild;
        *cells = &s->obj3d[p].child;
    } else {
        *nb = &s->nbparent;
        *cells = &s->parent;
    }
}

// Per-frame cells of n old points become frames of n + added, the new
// cells filled by fill(frame, k, cell); one block, so a failed growth
// leaves the frames as they were.
template <typename F>
void growframes(int32_t *nbcell, kq_tvector3 **cells, int nbframe, int n, int added, F fill)
{
    // A cell count other than points times frames means the data is not laid out by frame, so it
    // is left alone. The product is taken in 64 bits.
    if (nbframe <= 0 || *cells == nullptr || *nbcell != static_cast<int64_t>(n) * nbframe)
        return;
    const int64_t total = static_cast<int64_t>(n + added) * nbframe;
    if (total > INT32_MAX)
        return;
    int32_t nb = 0;
    kq_tvector3 *grown = nullptr;
    kq_array_createdebug(&nb, asarray(&grown), sizeof(kq_tvector3), static_cast<int>(total), source, __LINE__);
    if (grown == nullptr)
        return;
    // With 2 frames of 3 points and 1 added, 6 cells become 8: frame 1 moves from cell 3 to cell
    // 4, and the new cells are 3 and 7.
    for (int f = 0; f < nbframe; f++) {
        std::memcpy(&grown[static_cast<int64_t>(f) * (n + added)], &(*cells)[static_cast<int64_t>(f) * n],
                    static_cast<size_t>(n) * sizeof(kq_tvector3));
        for (int k = 0; k < added; k++)
            fill(f, k, grown[static_cast<int64_t>(f) * (n + added) + n + k]);
    }
    // The old block goes only after every frame is copied from it. The free works on the same
    // count and pointer, so the new values are stored after it.
    kq_array_freedebug(nbcell, asarray(cells), source, __LINE__);
    *nbcell = nb;
    *cells = grown;
}

// New points keep the per-point arrays in step: normals (0 or one per
// point) and morph frames, which readers index by frame x point count.
void growperpoint(kq_tobj3d *o, int firstpoint, int added)
{
    // Saved first, because the insertion below changes the object's own count while growframes
    // needs the old one. Morph normals grow only when the plain normals did, and their new cells
    // are zero.
    const int nbnormal = o->nbnormal;
    if (nbnormal > 0 && nbnormal == firstpoint &&
        kq_array_insertblockdebug(&o->nbnormal, asarray(&o->normalsrc), sizeof(kq_tvector3), nbnormal, added,
                                  source, __LINE__) != nullptr)
        growframes(&o->nbmorphnormal, &o->morphnormal, o->nbmorph, nbnormal, added,
                   [](int, int, kq_tvector3 &cell) { cell = {0.0f, 0.0f, 0.0f}; });
    // The new points must already hold their coordinates: each morph frame gets a copy of them, so
    // a new point stays in place through the morph.
    const kq_tvector3 *points = o->pointsrc3d + firstpoint;
    growframes(&o->nbmorphpoint, &o->morphpoint, o->nbmorph, firstpoint, added,
               [points](int, int k, kq_tvector3 &cell) { cell = points[k]; });
}

} // namespace

// ---- the face stream ----

kq_tstream *kq_scn3d_startinsertobj3dsimpleface(kq_tscn3d *scn3d, int nbpoint)
{
    // Starts a face of nbpoint corners. The caller passes the stream to
    // kq_scn3d_insertobj3dsimplepoint once for each corner, then to
    // kq_scn3d_insertobj3dsimpleface, which frees it.
    if (scn3d == nullptr)
        return nullptr;
    kq_tstream *stream = kq_stream_new();
    kq_stream_writeint(stream, nbpoint);
    // One channel, to match the single u, v pair of a simple point and the single material block
    // of a simple face.
    kq_stream_writeint(stream, 1);
    return stream;
}

// Writes the 9 words of a one-channel corner. It must be called exactly as often as the header
// says: one corner too few makes the stream short and the face is refused, one too many would have
// its words read as attributes.
void kq_scn3d_insertobj3dsimplepoint(kq_tscn3d *scn3d, kq_tstream *stream, float x, float y, float z, int a,
                                     int r, int g, int b, float u, float v)
{
    if (scn3d == nullptr || stream == nullptr)
        return;
    kq_stream_writefloat(stream, x);
    kq_stream_writefloat(stream, y);
    kq_stream_writefloat(stream, z);
    kq_stream_writeint(stream, a);
    kq_stream_writeint(stream, r);
    kq_stream_writeint(stream, g);
    kq_stream_writeint(stream, b);
    kq_stream_writefloat(stream, u);
    kq_stream_writefloat(stream, v);
}

// Closes the stream with the 3 trailer words and one channel block, in the reader's order and not
// that of the parameters, then inserts the face. The stream is freed even when the face is
// refused, so the caller must not use it again.
void kq_scn3d_insertobj3dsimpleface(kq_tscn3d *scn3d, kq_tstream *stream, int index, int effectchannel,
                                    int smoothinggroup, int material, int a, int r, int g, int b, int shader,
                                    int doubleside)
{
    if (scn3d == nullptr || stream == nullptr)
        return;
    kq_stream_writeint(stream, effectchannel);
    kq_stream_writeint(stream, smoothinggroup);
    kq_stream_writeint(stream, doubleside);
    kq_stream_writeint(stream, material);
    kq_stream_writeint(stream, shader);
    kq_stream_writeint(stream, a);
    kq_stream_writeint(stream, r);
    kq_stream_writeint(stream, g);
    kq_stream_writeint(stream, b);
    kq_scn3d_insertobj3dface(scn3d, index, stream);
    kq_stream_free(stream);
}

// Adds one face from a complete stream with any allowed channel count. The stream is only read and
// stays the caller's to free.
void kq_scn3d_insertobj3dface(kq_tscn3d *scn3d, int index, kq_tstream *stream)
{
    if (scn3d == nullptr)
        return;
    const int size = kq_stream_getsize(stream);
    const uint8_t *bytes = static_cast<const uint8_t *>(kq_stream_getbuffer(stream));
    // A stream too short for its two counts is as empty as none.
    if (!kq_scn3d_isobj3dindex(scn3d, index) || stream == nullptr || bytes == nullptr || size < headerbytes) {
        kq_sys_interrupt(errorstream, source, __LINE__);
        return;
    }
    kq_tobj3d *o = &scn3d->obj3d[index];
    // Dropped before the counts are checked, so a stream refused further down still costs the
    // object its octree.
    kq_obj3d_releaseoctree(o);

    facereader in{bytes};
    const int nbpoint = in.readint();
    const int nbchannel = in.readint();
    // Both counts are held to their limits before they enter the size sum. The face also stores
    // them in 16 and 8 bits.
    if (nbpoint < kq_scn3d_facestreamnbpointmin || nbpoint > kq_scn3d_facestreamnbpointmax) {
        kq_sys_interrupt(errornbpoint, source, __LINE__);
        return;
    }
    // Zero channels is allowed: such a face has no mapping and no material, and takes no blend
    // bit.
    if (nbchannel < 0 || nbchannel > kq_obj3d_nbchannel) {
        kq_sys_interrupt(errornbchannel, source, __LINE__);
        return;
    }
    // A cut stream would be read past its end: refused before anything grows.
    const int64_t need = headerbytes + nbpoint * cornerbytes(nbchannel) + trailerbytes + nbchannel * channelbytes;
    // A triangle with one channel needs 2 + 3 * 9 + 3 + 6 = 38 words. A longer stream is accepted
    // and its extra words stay unread.
    if (size < need) {
        kq_sys_interrupt(errorstream, source, __LINE__);
        return;
    }

    // The old counts are the indices of the first new point and corner. They are kept because the
    // insertions raise the counts, and the undo steps need them too.
    const int firstpoint = o->nbpoint;
    const int firstcorner = o->nbpointface;
    if (kq_array_insertblockdebug(&o->nbpoint, asarray(&o->pointsrc3d), sizeof(kq_tvector3), firstpoint, nbpoint,
                                  source, __LINE__) == nullptr)
        return;
    if (kq_array_insertblockdebug(&o->nbpointface, asarray(&o->pointface), sizeof(kq_tobj3dpointface),
                                  firstcorner, nbpoint, source, __LINE__) == nullptr) {
        // The points go out again, or the object would own points that no corner uses.
        kq_array_deleteblockdebug(&o->nbpoint, asarray(&o->pointsrc3d), sizeof(kq_tvector3), firstpoint, nbpoint,
                                  source, __LINE__);
        // Needed on the failure path as well, since the point array may have moved while it grew
        // and shrank.
        kq_obj3d_makepointer(o, scn3d);
        return;
    }
    kq_tobj3dface *face = static_cast<kq_tobj3dface *>(
        kq_array_insertcellenddebug(&o->nbface, asarray(&o->face), sizeof(kq_tobj3dface), source, __LINE__));
    // Undone in the reverse order of the growth, corners before points, so both arrays are back at
    // their old counts.
    if (face == nullptr) {
        kq_array_deleteblockdebug(&o->nbpointface, asarray(&o->pointface), sizeof(kq_tobj3dpointface),
                                  firstcorner, nbpoint, source, __LINE__);
        kq_array_deleteblockdebug(&o->nbpoint, asarray(&o->pointsrc3d), sizeof(kq_tvector3), firstpoint, nbpoint,
                                  source, __LINE__);
        kq_obj3d_makepointer(o, scn3d);
        return;
    }

    // Every corner gets a point of its own, even where an equal one exists. In an object with 8
    // points and 30 corners, a triangle takes points 8 to 10 and corners 30 to 32.
    for (int k = 0; k < nbpoint; k++) {
        kq_tvector3 &p = o->pointsrc3d[firstpoint + k];
        kq_tobj3dpointface &c = o->pointface[firstcorner + k];
        c.point = firstpoint + k;
        p.x = in.readfloat();
        p.y = in.readfloat();
        p.z = in.readfloat();
        for (int i = 0; i < 4; i++) {
            // Only the low byte is kept: 256 becomes 0 and -1 becomes 255.
            c.color[i] = static_cast<uint8_t>(in.readint());
            c.colordst[i] = c.color[i];
        }
        for (int ch = 0; ch < nbchannel; ch++) {
            c.u[ch] = coordmap(in.readfloat());
            c.v[ch] = coordmap(in.readfloat());
        }
    }
    // Stored as an index, so it stays right when the corner array moves.
    face->firstpointface = firstcorner;
    face->nbpoint = static_cast<uint16_t>(nbpoint);
    face->nbchannel = static_cast<uint8_t>(nbchannel);
    face->effectchannel = effectchannel(in.readint());
    face->smoothinggroup = static_cast<uint16_t>(in.readint());
    // Any value but 0 means double-sided. The assignment clears all other flags, so the blend bit
    // has to be added after it.
    face->flags = in.readint() != 0 ? kq_obj3d_faceflagdoubleside : 0;
    for (int ch = 0; ch < nbchannel; ch++) {
        // Kept as given: a reader finds no material past the scene's ones.
        face->material[ch] = in.readint();
        face->render[ch] = shadertype(in.readint());
        for (int i = 0; i < 4; i++)
            face->color[ch][i] = static_cast<uint8_t>(in.readint());
    }
    // The blend bit follows the channel-0 shader, as its setter keeps it.
    if (nbchannel > 0)
        face->flags |= kq_obj3d_getrenderblend(face->render[0]);
    // Comes after the corner loop, because the morph frames copy the coordinates read there.
    growperpoint(o, firstpoint, nbpoint);
    kq_obj3d_makepointer(o, scn3d);
}

// ---- objects and links ----

void kq_scn3d_insertobj3d(kq_tscn3d *scn3d, const char *name, float x, float y, float z)
{
    if (scn3d == nullptr)
        return;
    // Done before the insertion, which may move the object array and with it every object's
    // address.
    kq_scn3d_releaseobj3downers(scn3d);
    kq_tobj3d *o = static_cast<kq_tobj3d *>(kq_array_insertcellenddebug(
        &scn3d->nbobj3d, asarray(&scn3d->obj3d), sizeof(kq_tobj3d), source, __LINE__));
    if (o == nullptr)
        return;
    const int index = scn3d->nbobj3d - 1;
    if (!appendindex(&scn3d->nbparent, &scn3d->parent, index)) {
        // An object in no list could not be reached from the roots, so it is taken off again.
        kq_array_deletecellenddebug(&scn3d->nbobj3d, asarray(&scn3d->obj3d), sizeof(kq_tobj3d), source, __LINE__);
        return;
    }
    kq_obj3d_setname(o, name);
    o->posx = x;
    o->posy = y;
    o->posz = z;
    // Marks a root: 0 would name the first object as parent.
    o->parent = -1;
    kq_obj3d_makepointer(o, scn3d);
}

void kq_scn3d_unlinkobj3d(kq_tscn3d *scn3d, int index)
{
    if (!kq_scn3d_isobj3dindex(scn3d, index))
        return;
    kq_tobj3d &o = scn3d->obj3d[index];
    // Already a root, so the list is only mended if the object is missing from it. Repeated calls
    // do not list it twice.
    if (o.parent == -1) {
        if (findcell(scn3d->nbparent, scn3d->parent, index) < 0)
            appendindex(&scn3d->nbparent, &scn3d->parent, index);
        return;
    }
    // Into the roots first: a failed growth leaves the object where it was.
    if (!appendindex(&scn3d->nbparent, &scn3d->parent, index))
        return;
    // A parent index outside the scene has no child list to leave.
    if (kq_scn3d_isobj3dindex(scn3d, o.parent))
        removeindex(&scn3d->obj3d[o.parent].nbchild, &scn3d->obj3d[o.parent].child, index);
    o.parent = -1;
}

void kq_scn3d_linkobj3d(kq_tscn3d *scn3d, int child, int parent)
{
    // Refuses an unknown child, a parent index outside the scene and an object under itself. Here
    // -1 is a valid parent and means the roots.
    if (!kq_scn3d_isobj3dindex(scn3d, child) || parent < -1 || parent >= scn3d->nbobj3d || child == parent)
        return;
    if (parent == -1) {
        kq_scn3d_unlinkobj3d(scn3d, child);
        return;
    }
    // Up from the new parent; bounded, so a damaged chain cannot hang.
    int up = parent;
    // Refuses a link that would close a ring: if 2 hangs under 1 and 1 under 0, linking 0 under 2
    // climbs 2, 1, 0 and stops at the child.
    for (int step = 0; kq_scn3d_isobj3dindex(scn3d, up); step++) {
        if (up == child || step > scn3d->nbobj3d)
            return;
        up = scn3d->obj3d[up].parent;
    }
    // Append before removing: the first occurrence in the old list goes,
    // so relinking to the same parent moves the child to the end.
    kq_tobj3d &p = scn3d->obj3d[parent];
    if (!appendindex(&p.nbchild, &p.child, child))
        return;
    int32_t *nb = nullptr;
    int32_t **cells = nullptr;
    // Asked while the child still has its old parent index, which is why that index is written
    // last. Relinking 4 in the list 4, 5, 6 gives 4, 5, 6, 4 and then 5, 6, 4.
    holder(scn3d, child, &nb, &cells);
    removeindex(nb, cells, child);
    scn3d->obj3d[child].parent = parent;
}

kq_tobj3d *kq_scn3d_getnamedobj3d(kq_tscn3d *scn3d, const char *name)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr || name == nullptr)
        return nullptr;
    // Names need not be unique: the lowest index wins. The pointer returned is into the object
    // array and is stale once an insertion moves it.
    for (int i = 0; i < scn3d->nbobj3d; i++)
        if (kq_str_cmpcase(scn3d->obj3d[i].name, name) == 0)
            return &scn3d->obj3d[i];
    return nullptr;
}

kq_tmaterial3d *kq_scn3d_getfacematerial3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int face, int channel)
{
    // The channel is tested against the face's own count, since an insertion fills only that many
    // material cells.
    if (obj3d == nullptr || obj3d->face == nullptr || face < 0 || face >= obj3d->nbface || channel < 0 ||
        channel >= obj3d->face[face].nbchannel)
        return nullptr;
    return kq_scn3d_getindexedmaterial3d(scn3d, obj3d->face[face].material[channel]);
}

// Writes the trailer and channel blocks in the order kq_scn3d_insertobj3dface reads them. The
// header and corners must already be in the stream, with the same nbchannel in the header.
void kq_scn3d_writefacestreamattributes(kq_tstream *stream, const kq_tobj3dface &face, int nbchannel)
{
    kq_stream_writeint(stream, face.effectchannel);
    kq_stream_writeint(stream, face.smoothinggroup);
    // The blend bit is left out, because the reader works it out again from the channel-0 shader.
    kq_stream_writeint(stream, static_cast<int>(face.flags & kq_obj3d_faceflagdoubleside));
    for (int i = 0; i < nbchannel; i++) {
        kq_stream_writeint(stream, face.material[i]);
        kq_stream_writeint(stream, face.render[i]);
        for (int c = 0; c < 4; c++)
            kq_stream_writeint(stream, face.color[i][c]);
    }
}
