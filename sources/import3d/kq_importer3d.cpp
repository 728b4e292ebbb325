// The scene-assembly record, its inserts and its option field.
#include "kq_importer3d.h"
#include "kq_importer3d_bind.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxprogress.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

// Colours are kept as ints but limited here to 0 to 255: 300 becomes 255 and -5 becomes 0.
int kq_importer3d_clampbyte(int c)
{
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// The last cell of an array is the "current" item of the whole insert interface. Callers test the
// result for null, which stands for nothing inserted yet.
template <typename T> T *kq_importer3d_last(kq_txarray *cells)
{
    return static_cast<T *>(kq_xarray_getcellend(cells, 0));
}

// Setters and channel inserts act on the material inserted last, so a material has to be inserted
// before its properties are set. The pointer leads into the array's own block: do not keep it
// across another insert, which may move the cells.
kq_timporter3dmaterial *kq_importer3d_currentmaterial(kq_timporter3d *record)
{
    return record != nullptr ? kq_importer3d_last<kq_timporter3dmaterial>(record->material) : nullptr;
}

kq_timporter3dobject *kq_importer3d_currentobject(kq_timporter3d *record)
{
    return record != nullptr ? kq_importer3d_last<kq_timporter3dobject>(record->object) : nullptr;
}

// The current face is looked up through the current object. Since an object starts with a face
// array of its own, inserting a new object leaves no current face until a face is added to it,
// even when the previous object had some.
kq_timporter3dface *kq_importer3d_currentface(kq_timporter3d *record)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    return o != nullptr ? kq_importer3d_last<kq_timporter3dface>(o->face) : nullptr;
}

// A string allocated to fit; null for null.
char *kq_importer3d_strdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char *s = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(n)));
    if (s != nullptr)
        std::memcpy(s, text, n);
    return s;
}

// ---- render names ----

// The part of a name before its first '_' as a short name; -1 when there is
// no '_' or that part is none.
int kq_importer3d_prefixindex(const char *name)
{
    const char *underscore = std::strchr(name, '_');
    if (underscore == nullptr)
        return -1;
    kq_tstr prefix;
    kq_str_copy(prefix, name);
    // The test keeps the terminator inside the local text when the underscore lies beyond its
    // size. A name such as "gm_nullmaterial" is cut at index 2 and looked up as "gm".
    if (underscore - name < kq_str_size)
        prefix[underscore - name] = 0;
    return kq_baseed_getrendershortnameindex(prefix);
}

// Steps shared by every lookup: the short name, the long name, the part
// before the first '_' as a short name; -1 when none resolves.
int kq_importer3d_renderindex(const char *name)
{
    if (name == nullptr)
        return -1;
    int index = kq_baseed_getrendershortnameindex(name);
    if (index < 0)
        index = kq_baseed_getrendernameindex(name);
    return index >= 0 ? index : kq_importer3d_prefixindex(name);
}

// Turns whatever spelling was given into the short name of the render it resolves to, so the
// record stores one form. A null or unknown name gives the default render, not an empty text.
void kq_importer3d_plainrender(char *out, const char *name)
{
    const int index = kq_importer3d_renderindex(name);
    kq_baseed_getindexedrendershortname(index >= 0 ? index : kq_importer3d_renderdefault, out);
}

// Channel 0 of a material also tries the material's own name: as a long
// name, then its part before the first '_' as a short one.
void kq_importer3d_materialrender(char *out, const char *name, const kq_timporter3dmaterial *material,
                                  int channel)
{
    int index = kq_importer3d_renderindex(name);
    // The material's name must already be filled in, as materialinsert does before channels can be
    // added. Higher channels go straight to the default, because a material named after a render
    // says something about its first layer only.
    if (index < 0 && channel == 0) {
        index = kq_baseed_getrendernameindex(material->name);
        if (index < 0)
            index = kq_importer3d_prefixindex(material->name);
    }
    kq_baseed_getindexedrendershortname(index >= 0 ? index : kq_importer3d_renderdefault, out);
}

// ---- record ----

struct kq_timporter3dintkey {
    const char *name;
    // A pointer to member lets one loop fill any int of the record from a table row, so a new
    // option needs a row and no code.
    int32_t kq_timporter3d::*option;
};

// Read by new as whole ints, in two runs around the centre and compression.
constexpr kq_timporter3dintkey kq_importer3d_newints[] = {
    {"importer_optimizationlevel", &kq_timporter3d::optimizationlevel},
    {"importer_snap", &kq_timporter3d::snap},
    {"importer_welding", &kq_timporter3d::welding},
    {"importer_weldingsize", &kq_timporter3d::weldingsize},
    {"importer_lightraytracing", &kq_timporter3d::lightraytracing},
    {"importer_lightradiosity", &kq_timporter3d::lightradiosity},
    {"importer_fastradiosity", &kq_timporter3d::fastradiosity},
    {"importer_radiosityiteration", &kq_timporter3d::radiosityiteration},
    {"importer_radiosityradius", &kq_timporter3d::radiosityradius},
    {"importer_radiosityattenuation", &kq_timporter3d::radiosityattenuation},
    {"importer_lightmap", &kq_timporter3d::lightmap},
    {"importer_lighttesselate", &kq_timporter3d::lighttesselate},
    {"importer_octree", &kq_timporter3d::octree},
    {"importer_ngonify", &kq_timporter3d::ngonify},
};
// Read after the texture compression. The option key says "quaternionspeed" while the member and
// the scene key of the option field say "quaternspeed"; the texts are looked up as written, so the
// two spellings must not be unified on one side only.
constexpr kq_timporter3dintkey kq_importer3d_newspeeds[] = {
    {"importer_scale", &kq_timporter3d::scale},
    {"importer_cameraspeed", &kq_timporter3d::cameraspeed},
    {"importer_quaternionspeed", &kq_timporter3d::quaternspeed},
    {"importer_morphspeed", &kq_timporter3d::morphspeed},
};
constexpr kq_timporter3dintkey kq_importer3d_newlights[] = {
    {"importer_releaselight", &kq_timporter3d::releaselight},
    {"importer_smoothlight", &kq_timporter3d::smoothlight},
    {"importer_forcenormal", &kq_timporter3d::forcenormal},
    {"importer_releasefirstframe", &kq_timporter3d::releasefirstframe},
};

// The -1 asks for the key's value as one whole int; the ambient light in new passes 1 to 3 instead
// to pick one element of a list. The table's length is deduced, so tables of different sizes share
// this loop.
template <size_t N> void kq_importer3d_readints(kq_timporter3d *record, kq_tfield *field,
                                                const kq_timporter3dintkey (&keys)[N])
{
    for (const kq_timporter3dintkey &k : keys)
        record->*k.option = kq_field_getnamedkeyint(field, k.name, -1);
}

// The centre word: 1 for xyz, 2 for y, 3 for pivot, 0 for anything else.
constexpr const char *kq_importer3d_centerwords[] = {"no", "xyz", "y", "pivot"};

// One word sets the three flags together, so at most one is on afterwards. "y" matches at index 2
// and gives 0, 1, 0 for xyz, y and pivot. A null or unknown word, like "no", leaves the index at 0
// and clears all three.
void kq_importer3d_setcenter(kq_timporter3d *record, const char *word)
{
    int which = 0;
    for (int i = 1; i < 4; i++)
        if (word != nullptr && kq_str_cmpcase(word, kq_importer3d_centerwords[i]) == 0)
            which = i;
    record->xyzcenter = which == 1;
    record->ycenter = which == 2;
    record->pivotcenter = which == 3;
}

// The single setters can switch on several centre flags at once, while a field key holds one word.
// The order of these tests decides which wins: xyz before y before pivot.
const char *kq_importer3d_getcenter(const kq_timporter3d *record)
{
    if (record->xyzcenter != 0)
        return "xyz";
    if (record->ycenter != 0)
        return "y";
    if (record->pivotcenter != 0)
        return "pivot";
    return "no";
}

// The member is a template argument, so each public setter is one line. The value is stored
// without a range check, and the record is handed back, null included, so that calls can be
// chained.
template <int32_t kq_timporter3d::*F> kq_timporter3d *kq_importer3d_setoption(kq_timporter3d *record, int value)
{
    if (record != nullptr)
        record->*F = value;
    return record;
}

// Writes to the material inserted last and quietly does nothing when there is no record or no
// material. The object and face versions below work the same way on their own current item.
template <int32_t kq_timporter3dmaterial::*F> void kq_importer3d_setmaterial(kq_timporter3d *record, int value)
{
    if (kq_timporter3dmaterial *m = kq_importer3d_currentmaterial(record))
        m->*F = value;
}

template <int32_t kq_timporter3dobject::*F> void kq_importer3d_setobject(kq_timporter3d *record, int value)
{
    if (kq_timporter3dobject *o = kq_importer3d_currentobject(record))
        o->*F = value;
}

template <int32_t kq_timporter3dface::*F> void kq_importer3d_setface(kq_timporter3d *record, int value)
{
    if (kq_timporter3dface *f = kq_importer3d_currentface(record))
        f->*F = value;
}

// The four animation kinds each have a flag but share one speed and one pair of sizes. Calling two
// of them on the same material leaves both flags on, with the speed and sizes of the later call.
template <int32_t kq_timporter3dmaterial::*F>
void kq_importer3d_setanimation(kq_timporter3d *record, int speed, int sizex, int sizey)
{
    kq_timporter3dmaterial *m = kq_importer3d_currentmaterial(record);
    if (m == nullptr)
        return;
    m->*F = 1;
    m->animspeed = speed;
    m->animsizex = sizex;
    m->animsizey = sizey;
}

// Faces with their texts and vertices with their weights go; the arrays stay.
void kq_importer3d_cleargeometry(kq_timporter3dobject *o)
{
    // The texts are allocated one by one and belong to the face, so they have to go before
    // deleteall drops the cells that hold the only pointers to them.
    for (int i = 0; i < kq_xarray_getnbcell(o->face); i++) {
        auto *f = static_cast<kq_timporter3dface *>(kq_xarray_getcell(o->face, i, 0));
        // Walks the full channel capacity and not the face's own count. Slots that were never
        // filled must therefore hold null and not a stale pointer.
        for (int c = 0; c < kq_importer3d_nbchannel; c++) {
            kq_mem_dealloc(f->rendername[c]);
            kq_mem_dealloc(f->texturename[c]);
        }
    }
    kq_xarray_deleteall(o->face);
    // Each weighted vertex owns a weight array of its own, which has to be released while the
    // vertex cell can still be reached.
    for (int i = 0; i < kq_xarray_getnbcell(o->vertex); i++)
        kq_xarray_free(static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, i, 0))->weight);
    kq_xarray_deleteall(o->vertex);
}

// Frees what the object owns but not the object, which is a cell of the record's object array. The
// geometry goes first because its texts and weights are reached through the arrays freed after it.
void kq_importer3d_freeobject(kq_timporter3dobject *o)
{
    kq_importer3d_cleargeometry(o);
    kq_xarray_free(o->face);
    kq_xarray_free(o->vertex);
    kq_xarray_free(o->key);
}

// ---- inserts ----

void kq_importer3d_resolvematerial(kq_timporter3d *record, kq_timporter3dface *face, const char *name)
{
    // Index 0 is the fallback when the name is null or matches nothing, and group 1 is the value
    // that the conversion leaves alone. A material has to be inserted before the faces that name
    // it, since the name is resolved here once and not again later.
    face->material = 0;
    face->smoothinggroup = 1;
    for (int i = 0; i < kq_xarray_getnbcell(record->material); i++) {
        auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(record->material, i, 0));
        // Matching ignores case and the first hit wins, so of two materials with one name the
        // later is never chosen. The used mark matters: the conversion skips the textures of
        // materials without it, and the fallback to index 0 does not set it.
        if (name != nullptr && kq_str_cmpcase(m->name, name) == 0) {
            face->material = i;
            m->used = 1;
            return;
        }
    }
}

// The weight array is made on the first weight, so vertices without weights cost no allocation.
// Code that walks the weights has to allow for a null array.
void kq_importer3d_addweight(kq_timporter3dvertex *vertex, int weight, const char *bone)
{
    if (vertex->weight == nullptr)
        vertex->weight = kq_xarray_newarray(sizeof(kq_timporter3dweight));
    auto *w = static_cast<kq_timporter3dweight *>(kq_xarray_insertcellend(vertex->weight));
    if (w == nullptr)
        return;
    // Copies at most the name size less one, leaving room for the terminator; a null bone gives an
    // empty name. The index stays at -1 until bindbones matches the name with an object, because
    // the bone may be inserted after this vertex.
    int n = 0;
    for (; bone != nullptr && n < kq_importer3d_bonenamesize - 1 && bone[n] != 0; n++)
        w->bonename[n] = bone[n];
    w->bonename[n] = 0;
    w->boneindex = -1;
    w->weight = weight;
}

// Common end of the three ways to give an animation key; the key is copied to the end of the
// current object's list. The conversion uses these keys only when the pivot centre is on.
void kq_importer3d_insertkey(kq_timporter3d *record, const kq_tquatern &key)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr)
        return;
    if (auto *k = static_cast<kq_tquatern *>(kq_xarray_insertcellend(o->key)))
        *k = key;
}

// Channel colours are kept component-major.
template <typename C> void kq_importer3d_setchannelcolor(C *cell, int channel, int a, int r, int g, int b)
{
    // Materials, objects and faces have colour arrays of the same names, so one template serves
    // the three. The channel is not checked here: callers compare it with the channel capacity
    // first.
    cell->alpha[channel] = kq_importer3d_clampbyte(a);
    cell->red[channel] = kq_importer3d_clampbyte(r);
    cell->green[channel] = kq_importer3d_clampbyte(g);
    cell->blue[channel] = kq_importer3d_clampbyte(b);
}

// ---- option field ----

enum kq_eimporter3dkey { kq_importer3dkey_int, kq_importer3dkey_text, kq_importer3dkey_center, kq_importer3dkey_ambient };

// One row ties a key of the "scene" sub-field to a member of the record. The kind tells syncscene
// which of the two member pointers it may use; rows of the centre and ambient kinds have neither
// and are handled by name.
struct kq_timporter3dscenekey {
    const char *name;
    const char *control;
    kq_eimporter3dkey kind;
    int32_t kq_timporter3d::*option; // an int, or the mark of a text
    kq_tstr kq_timporter3d::*text = nullptr;
};

// Missing keys are inserted in the order of this table, so the row order is also the order of keys
// in a newly built field. The "tolvenar_pack" key is the record's crunch level.
constexpr kq_timporter3dscenekey kq_importer3d_scenekeys[] = {
    {"targetfile", "", kq_importer3dkey_text, &kq_timporter3d::targetfilecontent, &kq_timporter3d::targetfile},
    {"targetworld3dfile", "", kq_importer3dkey_text, &kq_timporter3d::targetworld3dfilecontent,
     &kq_timporter3d::targetworld3dfile},
    {"snap", "bool", kq_importer3dkey_int, &kq_timporter3d::snap},
    {"welding", "bool", kq_importer3dkey_int, &kq_timporter3d::welding},
    {"weldingsize", "int1limit,1,16777216", kq_importer3dkey_int, &kq_timporter3d::weldingsize},
    {"ngonify", "int1limit(0,2)", kq_importer3dkey_int, &kq_timporter3d::ngonify},
    {"octree", "bool", kq_importer3dkey_int, &kq_timporter3d::octree},
    {"center", "list(no,xyz,y,pivot)", kq_importer3dkey_center, nullptr},
    {"scale", "int1limit(1,99999)", kq_importer3dkey_int, &kq_timporter3d::scale},
    {"lightraytracing", "bool", kq_importer3dkey_int, &kq_timporter3d::lightraytracing},
    {"lightradiosity", "bool", kq_importer3dkey_int, &kq_timporter3d::lightradiosity},
    {"fastradiosity", "bool", kq_importer3dkey_int, &kq_timporter3d::fastradiosity},
    {"radiosityiteration", "int1limit(1,99)", kq_importer3dkey_int, &kq_timporter3d::radiosityiteration},
    {"radiosityradius", "int1limit(1,99999)", kq_importer3dkey_int, &kq_timporter3d::radiosityradius},
    {"radiosityattenuation", "int1limit(1,256)", kq_importer3dkey_int, &kq_timporter3d::radiosityattenuation},
    {"lightmap", "bool", kq_importer3dkey_int, &kq_timporter3d::lightmap},
    {"cameraspeed", "int1limit(0,65536)", kq_importer3dkey_int, &kq_timporter3d::cameraspeed},
    {"quaternspeed", "int1limit(0,65536)", kq_importer3dkey_int, &kq_timporter3d::quaternspeed},
    {"morphspeed", "int1limit(0,65536)", kq_importer3dkey_int, &kq_timporter3d::morphspeed},
    {"ambientlight", "color", kq_importer3dkey_ambient, nullptr},
    {"releaselight", "bool", kq_importer3dkey_int, &kq_timporter3d::releaselight},
    {"tolvenar_pack", "int1limit(0,6)", kq_importer3dkey_int, &kq_timporter3d::crunch},
};
// Guards against a row lost or added by accident: 18 ints, 2 texts, the centre and the ambient
// light. Whoever changes the table has to change the number with it.
static_assert(std::size(kq_importer3d_scenekeys) == 22);

// The flag keys of a material or an object after its channel keys.
template <typename C> struct kq_timporter3dflagkey {
    const char *name;
    const char *control;
    int32_t C::*flag; // null: the parent name
};

// The key "objdynamic" is the flag passed on to scene objects that use the material. The
// material's other flag, dynamic, goes to its texture in the scene and has no key here.
constexpr kq_timporter3dflagkey<kq_timporter3dmaterial> kq_importer3d_materialkeys[] = {
    {"parent", "", nullptr},
    {"collisionid", "id", &kq_timporter3dmaterial::collisionid},
    {"hidden", "bool", &kq_timporter3dmaterial::hidden},
    {"lod", "bool", &kq_timporter3dmaterial::lod},
    {"objdynamic", "bool", &kq_timporter3dmaterial::objdynamic},
    {"twosided", "bool", &kq_timporter3dmaterial::twosided},
    {"smoothlight", "bool", &kq_timporter3dmaterial::smoothlight},
    {"sprite", "bool", &kq_timporter3dmaterial::sprite},
    {"flatlight", "bool", &kq_timporter3dmaterial::flatlight},
    {"facemap", "bool", &kq_timporter3dmaterial::facemap},
    {"cubemap", "bool", &kq_timporter3dmaterial::cubemap},
    {"spheremap", "bool", &kq_timporter3dmaterial::spheremap},
    {"envlight", "bool", &kq_timporter3dmaterial::envlight},
    {"envmap", "bool", &kq_timporter3dmaterial::envmap},
    {"refmap", "bool", &kq_timporter3dmaterial::refmap},
};

// Objects get these flag keys but no texture, render or colour keys; updatefield syncs channels
// for materials alone.
constexpr kq_timporter3dflagkey<kq_timporter3dobject> kq_importer3d_objectkeys[] = {
    {"parent", "", nullptr},
    {"collisionid", "id", &kq_timporter3dobject::collisionid},
    {"empty", "bool", &kq_timporter3dobject::empty},
    {"hidden", "bool", &kq_timporter3dobject::hidden},
    {"lod", "bool", &kq_timporter3dobject::lod},
    {"dynamic", "bool", &kq_timporter3dobject::dynamic},
    {"twosided", "bool", &kq_timporter3dobject::twosided},
    {"smoothlight", "bool", &kq_timporter3dobject::smoothlight},
    {"sprite", "bool", &kq_timporter3dobject::sprite},
    {"flatlight", "bool", &kq_timporter3dobject::flatlight},
    {"facemap", "bool", &kq_timporter3dobject::facemap},
    {"cubemap", "bool", &kq_timporter3dobject::cubemap},
    {"spheremap", "bool", &kq_timporter3dobject::spheremap},
    {"envlight", "bool", &kq_timporter3dobject::envlight},
    {"envmap", "bool", &kq_timporter3dobject::envmap},
    {"refmap", "bool", &kq_timporter3dobject::refmap},
};

// Control text given to the render keys of a material when they are inserted. It holds short
// names, the form in which the record keeps its renders.
constexpr char kq_importer3d_renderlist[] =
    "list(f,ft,fa,fs,fu,g,gt,ga,gs,gu,m,mt,ma,ms,mu,mh,gm,gma,gmt,gms,gmu,gmh,bt)";

// The sub-field of a key, made (and the key inserted with its value and an
// empty control) when missing.
kq_tfield *kq_importer3d_subfield(kq_tfield *field, const char *name, const char *value)
{
    // Key names are kept to 63 characters: a longer name is looked up cut.
    char key[kq_fieldkey_namesize];
    size_t n = 0;
    for (; n < sizeof key - 1 && name[n] != 0; n++)
        key[n] = name[n];
    key[n] = 0;
    // The key and its sub-field are checked apart, since a key can exist without one, for instance
    // after a plain value was loaded. Because the name was cut first, two items whose names agree
    // in the first 63 characters share one sub-field.
    if (kq_field_getkeyindex(field, key) < 0)
        kq_field_insertkey(field, key, value, "");
    kq_tfield *sub = kq_field_getnamedkeyfield(field, key);
    if (sub == nullptr) {
        sub = kq_field_new();
        kq_field_setnamedkeyfield(field, key, sub);
    }
    return sub;
}

// A text key into a 512-byte text of the record, or inserted from it.
// True when the record took the key's value. A key holds 127 characters: a
// longer text of the record that the key holds cut stays whole, so that a
// long texture path survives the field.
bool kq_importer3d_synctext(kq_tfield *field, const char *name, char *text, const char *control)
{
    const char *value = kq_field_getnamedkeyvalue(field, name);
    if (value != nullptr) {
        constexpr size_t held = kq_fieldkey_valuesize - 1;
        // A value shorter than a full key cannot have been cut, so it is taken. At full length it
        // is taken only if it differs from the start of the text: a 200-character path whose first
        // 127 characters equal the key stays whole, while an edited 127-character value replaces
        // it.
        if (std::strlen(value) < held || std::strncmp(text, value, held) != 0)
            kq_str_copy(text, value);
        return true;
    }
    kq_field_insertkey(field, name, text, control);
    return false;
}

// A key that exists wins over the record; a missing one is written from the record. This makes one
// call both load and save, and a second call without edits changes nothing.
void kq_importer3d_syncint(kq_tfield *field, const char *name, int32_t *value, const char *control)
{
    if (kq_field_getkeyindex(field, name) >= 0) {
        *value = kq_field_getnamedkeyint(field, name, -1);
        return;
    }
    kq_tstr text;
    kq_str_inttodec(text, *value);
    kq_field_insertkey(field, name, text, control);
}

// A "color" key: elements 0 to 3 of the value into alpha, red, green and
// blue, clamped as the record keeps them (a loaded file's value is taken as
// stored), or inserted from them.
void kq_importer3d_synccolor(kq_tfield *field, const char *name, int32_t *a, int32_t *r, int32_t *g, int32_t *b)
{
    // A null pointer marks a part that the caller does not keep, as with the alpha of the ambient
    // light. Such a part is skipped on reading and written as 255.
    int32_t *parts[] = {a, r, g, b};
    const char *value = kq_field_getnamedkeyvalue(field, name);
    if (value != nullptr) {
        kq_tstr element;
        for (int i = 0; i < 4; i++) {
            kq_zov_getfield(element, value, i);
            if (parts[i] != nullptr)
                *parts[i] = kq_importer3d_clampbyte(kq_str_dectoint(element));
        }
        return;
    }
    // Builds the four parts in the order the reading branch expects. An ambient light of 10, 20,
    // 30 without alpha becomes "255,10,20,30", and element 1 is red again when it is read back.
    kq_tstr text = "";
    for (int i = 0; i < 4; i++) {
        if (i > 0)
            kq_str_append(text, ",");
        kq_str_appenddec(text, parts[i] != nullptr ? *parts[i] : 255);
    }
    kq_field_insertkey(field, name, text, "color");
}

template <typename C, size_t N>
void kq_importer3d_syncflags(kq_tfield *sub, C *cell, const kq_timporter3dflagkey<C> (&keys)[N])
{
    // The row without a member pointer is the parent name, which is a text and so cannot share the
    // int path. The cell's type has to offer a member parentname for this.
    for (const kq_timporter3dflagkey<C> &k : keys) {
        if (k.flag == nullptr)
            kq_importer3d_synctext(sub, k.name, cell->parentname, k.control);
        else
            kq_importer3d_syncint(sub, k.name, &(cell->*k.flag), k.control);
    }
}

// Brings the scene options and their keys into line, row by row. The mark beside a text is set
// each time the key supplies the value, and it stays with the path until a target setter clears
// it.
void kq_importer3d_syncscene(kq_timporter3d *record, kq_tfield *scene)
{
    for (const kq_timporter3dscenekey &k : kq_importer3d_scenekeys) {
        switch (k.kind) {
        case kq_importer3dkey_text:
            // A path from a key is file content: the conversion checks it.
            if (kq_importer3d_synctext(scene, k.name, record->*k.text, k.control))
                record->*k.option = 1;
            break;
        case kq_importer3dkey_center: {
            const char *word = kq_field_getnamedkeyvalue(scene, k.name);
            if (word != nullptr)
                kq_importer3d_setcenter(record, word);
            else
                kq_field_insertkey(scene, k.name, kq_importer3d_getcenter(record), k.control);
            break;
        }
        // The record has no ambient alpha, so null is passed for it and the key still keeps the
        // four-part layout of the other colours.
        case kq_importer3dkey_ambient:
            kq_importer3d_synccolor(scene, k.name, nullptr, &record->ambientred, &record->ambientgreen,
                                    &record->ambientblue);
            break;
        case kq_importer3dkey_int:
            kq_importer3d_syncint(scene, k.name, &(record->*k.option), k.control);
            break;
        }
    }
    // The pack level a file gives is kept within its range too.
    kq_importer3d_scenesetcrunch(record, record->crunch);
}

template <typename C> void kq_importer3d_syncchannels(kq_tfield *sub, C *cell)
{
    // Gives each channel the keys texture, render and color with its number, such as "texture0".
    // The number is made from one digit, so this holds for up to ten channels, and the 16-byte
    // name leaves room for the longest of them.
    for (int n = 0; n < kq_importer3d_nbchannel; n++) {
        char name[16];
        const char digit[2] = {static_cast<char>('0' + n), 0};
        kq_str_copy(name, "texture");
        kq_str_append(name, digit);
        kq_importer3d_synctext(sub, name, cell->texturename[n], "");
        kq_str_copy(name, "render");
        kq_str_append(name, digit);
        kq_importer3d_synctext(sub, name, cell->rendername[n], kq_importer3d_renderlist);
        kq_str_copy(name, "color");
        kq_str_append(name, digit);
        kq_importer3d_synccolor(sub, name, &cell->alpha[n], &cell->red[n], &cell->green[n], &cell->blue[n]);
    }
}

} // namespace

namespace {

// Scripts of the IDE reach the record through the import list's slot.
[[maybe_unused]] const bool kq_importer3d_importlent =
    (kq_tolvenar_lendimport("importer3d", kq_importer3d_ginstall), true);

} // namespace

// Makes an empty record and fills it from the system options. The memory is cleared first, so
// options without a key handling of their own, the flags and the field pointer start at zero or
// null.
kq_timporter3d *kq_importer3d_new()
{
    auto *r = static_cast<kq_timporter3d *>(kq_mem_clearalloc(sizeof(kq_timporter3d)));
    if (r == nullptr)
        return nullptr;
    r->mergescene = kq_xarray_newarray(sizeof(kq_tscn3d *));
    r->material = kq_xarray_newarray(sizeof(kq_timporter3dmaterial));
    r->object = kq_xarray_newarray(sizeof(kq_timporter3dobject));
    r->light = kq_xarray_newarray(sizeof(kq_timporter3dlight));
    r->camera = kq_xarray_newarray(sizeof(kq_timporter3dcamera));
    // The options are the system's shared field and not a copy, so the record takes the values as
    // they stand now. Later changes to the options do not reach a record that already exists.
    kq_tfield *options = kq_sys_getfield();
    kq_importer3d_readints(r, options, kq_importer3d_newints);
    const char *center = kq_field_getnamedkeyvalue(options, "importer_center");
    if (center != nullptr)
        kq_importer3d_setcenter(r, center);
    // The position in this list is the stored number: 0 for rgb, 1 for paletted, 2 for kqtc. A
    // missing or unknown word leaves the cleared value, rgb. The conversion has the same list to
    // turn the number back into a word, and the two must stay in step.
    constexpr const char *compressions[] = {"rgb", "paletted", "kqtc"};
    const char *compression = kq_field_getnamedkeyvalue(options, "importer_texturecompression");
    for (int i = 0; i < 3; i++)
        if (compression != nullptr && kq_str_cmpcase(compression, compressions[i]) == 0)
            r->texturecompression = i;
    kq_importer3d_readints(r, options, kq_importer3d_newspeeds);
    // The ambient option is a four-part colour; element 0 is its alpha, which the record does not
    // keep, so red, green and blue are elements 1 to 3.
    r->ambientred = kq_field_getnamedkeyint(options, "importer_ambientlight", 1);
    r->ambientgreen = kq_field_getnamedkeyint(options, "importer_ambientlight", 2);
    r->ambientblue = kq_field_getnamedkeyint(options, "importer_ambientlight", 3);
    kq_importer3d_readints(r, options, kq_importer3d_newlights);
    // Starts from the pack level in force now. The conversion sets the system's level again from
    // this record before it saves.
    r->crunch = kq_sys_getpack();
    return r;
}

int kq_importer3d_free(kq_timporter3d *record)
{
    if (record == nullptr)
        return 0;
    // A result of 0 or more means that references remain, so the record is kept and 0 is returned.
    // Below that the record is torn down and -1 tells the caller that the pointer is dead.
    if (kq_parentclass_release(&record->parent) >= 0)
        return 0;
    for (int i = 0; i < kq_xarray_getnbcell(record->object); i++)
        kq_importer3d_freeobject(static_cast<kq_timporter3dobject *>(kq_xarray_getcell(record->object, i, 0)));
    // The array holds pointers to scenes that were handed over by scenemergescene. Freeing the
    // array alone would leave the scenes themselves behind, so each is released first.
    for (int i = 0; i < kq_xarray_getnbcell(record->mergescene); i++)
        kq_scn3d_free(*static_cast<kq_tscn3d **>(kq_xarray_getcell(record->mergescene, i, 0)));
    kq_xarray_free(record->mergescene);
    kq_xarray_free(record->material);
    kq_xarray_free(record->object);
    kq_xarray_free(record->light);
    kq_xarray_free(record->camera);
    if (record->field != nullptr)
        kq_field_free(record->field);
    // The parent part lies inside the record, so the notification has to come before the record's
    // memory is given back.
    kq_parentclass_notify(&record->parent);
    kq_mem_dealloc(record);
    return -1;
}

// Each reference taken here is paid back by one call of free.
kq_timporter3d *kq_importer3d_addref(kq_timporter3d *record)
{
    if (record != nullptr)
        kq_parentclass_addref(&record->parent);
    return record;
}

int kq_importer3d_getref(kq_timporter3d *record)
{
    return record != nullptr ? kq_parentclass_getref(&record->parent) : 0;
}

void *kq_importer3d_getparentclass(kq_timporter3d *record)
{
    return record != nullptr ? kq_parentclass_getparentclass(&record->parent) : nullptr;
}

kq_timporter3d *kq_importer3d_setparentclass(kq_timporter3d *record, void *value, kq_tparentcallback callback)
{
    if (record != nullptr)
        kq_parentclass_setparentclass(&record->parent, value, callback);
    return record;
}

// Has to be called before scenesetname, which loads the option file only while this flag is on.
// Without the flag editfield returns at once as well.
kq_timporter3d *kq_importer3d_usefield(kq_timporter3d *record, int flag)
{
    return kq_importer3d_setoption<&kq_timporter3d::usefield>(record, flag);
}

// Hands out the record's own field, not a copy. The pointer ends when the record is freed, when
// insertfield replaces the field or when scenesetname loads another.
kq_tfield *kq_importer3d_getfield(kq_timporter3d *record)
{
    return record != nullptr ? record->field : nullptr;
}

// The name is stored in each case. The option file is looked for only when fields are in use and a
// source file is named; otherwise the current field is left as it is.
void kq_importer3d_scenesetname(kq_timporter3d *record, const char *name, const char *source)
{
    if (record == nullptr)
        return;
    kq_str_copy(record->scenename, name);
    if (record->usefield == 0 || source == nullptr || source[0] == 0)
        return;
    kq_importer3d_getfieldfilename(record->fieldfilename, source);
    // The loaded field replaces the old one even if the load gives null. In that case the record
    // has no field, and updatefield makes a new one from the record's values. The file name is
    // kept, so editfield can save there later.
    kq_tfield *loaded = kq_field_load(record->fieldfilename);
    if (record->field != nullptr)
        kq_field_free(record->field);
    record->field = loaded;
}

// A path set by a call clears the content mark, which tells savetargets to use it without the
// check made on paths from field keys.
void kq_importer3d_scenesettargetfile(kq_timporter3d *record, const char *path)
{
    if (record == nullptr)
        return;
    kq_str_copy(record->targetfile, path);
    record->targetfilecontent = 0;
}

void kq_importer3d_scenesettargetworld3dfile(kq_timporter3d *record, const char *path)
{
    if (record == nullptr)
        return;
    kq_str_copy(record->targetworld3dfile, path);
    record->targetworld3dfilecontent = 0;
}

// clang-format off
kq_timporter3d *kq_importer3d_scenesetoptimizationlevel(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::optimizationlevel>(r, v); }
// Takes effect at optimization level 2 only.
kq_timporter3d *kq_importer3d_scenesetsnap(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::snap>(r, v); }
// Takes effect at any level other than 0. Ngonify asks for the same welding on its own, so a 0
// here does not rule it out.
kq_timporter3d *kq_importer3d_scenesetwelding(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::welding>(r, v); }
// 0 is off; 1 and 2 differ in the last argument given to the scene's ngonify, which is 1 for the
// value 2. The whole scene is treated at level 2 only, while level-of-detail copies are treated at
// each level.
kq_timporter3d *kq_importer3d_scenesetngonify(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::ngonify>(r, v); }
// The tree is built at any level other than 0.
kq_timporter3d *kq_importer3d_scenesetoctree(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::octree>(r, v); }
// Counted in 1/256 of a unit: 64 gives the engine a welding size of 0.25. It also decides how
// large a light must be to count.
kq_timporter3d *kq_importer3d_scenesetweldingsize(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::weldingsize>(r, v); }
// The three centre setters do not clear each other, unlike the centre word of the field. With both
// xyz and y on, the conversion centres on xyz.
kq_timporter3d *kq_importer3d_scenesetxyzcenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::xyzcenter>(r, v); }
kq_timporter3d *kq_importer3d_scenesetycenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::ycenter>(r, v); }
// Unlike the other two, this flag moves no pivot in convertobject. It makes the conversion use the
// animation keys, both on the scene objects and to turn skinned faces into their bone's frame.
kq_timporter3d *kq_importer3d_scenesetpivotcenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::pivotcenter>(r, v); }
// 0 is rgb, 1 paletted and 2 kqtc; the conversion ignores any other number and leaves the system
// option alone.
kq_timporter3d *kq_importer3d_scenesettexturecompression(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::texturecompression>(r, v); }
// Used at level 2 only; at other levels lights are added without ray tracing or as ambient light.
kq_timporter3d *kq_importer3d_scenesetlightraytracing(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightraytracing>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlightradiosity(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightradiosity>(r, v); }
kq_timporter3d *kq_importer3d_scenesetfastradiosity(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::fastradiosity>(r, v); }
kq_timporter3d *kq_importer3d_scenesetradiosityiteration(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityiteration>(r, v); }
kq_timporter3d *kq_importer3d_scenesetradiosityradius(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityradius>(r, v); }
// Counted in 1/256: 128 is passed on as 0.5.
kq_timporter3d *kq_importer3d_scenesetradiosityattenuation(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityattenuation>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlightmap(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightmap>(r, v); }
// Besides switching on the two tessellation passes at level 2, the value itself is handed to the
// scene's tessellation call.
kq_timporter3d *kq_importer3d_scenesetlighttesselate(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lighttesselate>(r, v); }
// 256 is the original size, 128 half and 512 double.
kq_timporter3d *kq_importer3d_scenesetscale(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::scale>(r, v); }
kq_timporter3d *kq_importer3d_scenesetcameraspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::cameraspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetquaternspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::quaternspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetmorphspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::morphspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetreleaselight(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::releaselight>(r, v); }
kq_timporter3d *kq_importer3d_scenesetsmoothlight(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::smoothlight>(r, v); }
// Applied while the materials of an object's faces are walked, so an object without faces is not
// touched by it.
kq_timporter3d *kq_importer3d_scenesetforcenormal(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::forcenormal>(r, v); }
// Objects that end up without faces get a small hidden solid in the conversion, so that links and
// animations on them have something to hold on to.
kq_timporter3d *kq_importer3d_scenesetpreserveemptyobject(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::preserveemptyobject>(r, v); }
kq_timporter3d *kq_importer3d_scenesetreleasefirstframe(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::releasefirstframe>(r, v); }
kq_timporter3d *kq_importer3d_scenesethierarchisedanimation(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::hierarchisedanimation>(r, v); }
// clang-format on

void kq_importer3d_scenesetambientlight(kq_timporter3d *record, int red, int green, int blue)
{
    if (record == nullptr)
        return;
    record->ambientred = kq_importer3d_clampbyte(red);
    record->ambientgreen = kq_importer3d_clampbyte(green);
    record->ambientblue = kq_importer3d_clampbyte(blue);
}

// Out-of-range levels are moved to the nearer end, so 9 is kept as 6 and -1 as 0. The return value
// is the level really stored, and 0 for a null record.
int kq_importer3d_scenesetcrunch(kq_timporter3d *record, int level)
{
    if (record == nullptr)
        return 0;
    record->crunch = level < 0 ? 0 : (level > 6 ? 6 : level);
    return record->crunch;
}

// ---- materials ----

void kq_importer3d_materialinsert(kq_timporter3d *record, const char *name)
{
    // The new material becomes the current one for the setters that follow. Fields not set here
    // are expected to be zero in a fresh cell; materialinsertchannel, for one, reads the channel
    // count without setting it first.
    if (record == nullptr)
        return;
    auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_insertcellend(record->material));
    if (m == nullptr)
        return;
    kq_str_copy(m->name, name);
    // 3 for the effect channel and 1 for the smoothing group are the neutral values:
    // materialobjectflags skips both, so a material that does not set them leaves its faces as
    // they are.
    m->effectchannel = 3;
    m->smoothinggroup = 1;
    m->mipmap = 1;
    m->filtering = 1;
    m->compression = 1;
}

// Adds the next channel to the current material; calls beyond the channel capacity are ignored. A
// bitmap given here takes precedence over the texture name and is handed to the scene during the
// conversion, so the caller should not free it after that.
void kq_importer3d_materialinsertchannel(kq_timporter3d *record, kq_tbitmap *bitmap, const char *texture,
                                         const char *render, int alpha, int red, int green, int blue)
{
    kq_timporter3dmaterial *m = kq_importer3d_currentmaterial(record);
    if (m == nullptr || m->nbchannel >= kq_importer3d_nbchannel)
        return;
    const int n = m->nbchannel;
    m->bitmap[n] = bitmap;
    kq_str_copy(m->texturename[n], texture);
    // The channel number is passed along because channel 0 may take its render from the material's
    // own name when the given one is unknown.
    kq_importer3d_materialrender(m->rendername[n], render, m, n);
    kq_importer3d_setchannelcolor(m, n, alpha, red, green, blue);
    m->nbchannel++;
}

void kq_importer3d_materialsetparent(kq_timporter3d *record, const char *parent)
{
    if (kq_timporter3dmaterial *m = kq_importer3d_currentmaterial(record))
        kq_str_copy(m->parentname, parent);
}

// clang-format off
void kq_importer3d_materialsetcollisionid(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::collisionid>(r, v); }
void kq_importer3d_materialsethidden(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::hidden>(r, v); }
void kq_importer3d_materialsetlod(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::lod>(r, v); }
// Acts on objects that have a face with this material. The setter materialsetdynamic is a
// different matter and goes to the texture in the scene.
void kq_importer3d_materialsetobjdynamic(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::objdynamic>(r, v); }
// As with most numbers here, 0 means not set and leaves the limit given by the object.
void kq_importer3d_materialsetzlimitmin(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::zlimitmin>(r, v); }
void kq_importer3d_materialsetzlimitmax(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::zlimitmax>(r, v); }
void kq_importer3d_materialsettwosided(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::twosided>(r, v); }
// 3 means not set. Any other value replaces the effect channel that the face or its object asked
// for, since materials are applied after both.
void kq_importer3d_materialseteffectchannel(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::effectchannel>(r, v); }
void kq_importer3d_materialsetsmoothinggroup(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::smoothinggroup>(r, v); }
void kq_importer3d_materialsetsmoothlight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::smoothlight>(r, v); }
void kq_importer3d_materialsetsimplelight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::simplelight>(r, v); }
void kq_importer3d_materialsetsprite(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::sprite>(r, v); }
// Applied after the lights were rendered, while the face map is applied before them.
void kq_importer3d_materialsetflatlight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::flatlight>(r, v); }
void kq_importer3d_materialsetfacemap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::facemap>(r, v); }
void kq_importer3d_materialsetcubemap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::cubemap>(r, v); }
void kq_importer3d_materialsetspheremap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::spheremap>(r, v); }
void kq_importer3d_materialsetforcenormal(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::forcenormal>(r, v); }
void kq_importer3d_materialsetenvlight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::envlight>(r, v); }
void kq_importer3d_materialsetenvmap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::envmap>(r, v); }
void kq_importer3d_materialsetrefmap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::refmap>(r, v); }
void kq_importer3d_materialsetabsmap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::absmap>(r, v); }
void kq_importer3d_materialsetembossbumpmap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::embossbumpmap>(r, v); }
void kq_importer3d_materialsetmipmap(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::mipmap>(r, v); }
void kq_importer3d_materialsetfiltering(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::filtering>(r, v); }
void kq_importer3d_materialsetcompression(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::compression>(r, v); }
void kq_importer3d_materialsetdynamic(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::dynamic>(r, v); }
void kq_importer3d_materialsetanimblock(kq_timporter3d *r, int s, int x, int y) { kq_importer3d_setanimation<&kq_timporter3dmaterial::animblock>(r, s, x, y); }
void kq_importer3d_materialsetanimscroll(kq_timporter3d *r, int s, int x, int y) { kq_importer3d_setanimation<&kq_timporter3dmaterial::animscroll>(r, s, x, y); }
void kq_importer3d_materialsetanimwave(kq_timporter3d *r, int s, int x, int y) { kq_importer3d_setanimation<&kq_timporter3dmaterial::animwave>(r, s, x, y); }
// Asks for a run of numbered image files. The conversion loads them next to the channel's texture
// until one is missing.
void kq_importer3d_materialsetanimtexture(kq_timporter3d *r, int s, int x, int y) { kq_importer3d_setanimation<&kq_timporter3dmaterial::animtexture>(r, s, x, y); }
// clang-format on

// ---- objects ----

void kq_importer3d_objinsert(kq_timporter3d *record, const char *name, float x, float y, float z)
{
    // The new object becomes the current one: later vertices, faces, keys and flags go to it.
    // Vertex coordinates are relative to the position given here.
    if (record == nullptr)
        return;
    auto *o = static_cast<kq_timporter3dobject *>(kq_xarray_insertcellend(record->object));
    if (o == nullptr)
        return;
    kq_str_copy(o->name, name);
    o->posx = x;
    o->posy = y;
    o->posz = z;
    // A mesh grows by hundreds of thousands of cells: the fast array's
    // reserve grows with it, where a capped one would move the block every
    // few dozen appends.
    o->vertex = kq_xarray_newfastarray(sizeof(kq_timporter3dvertex));
    o->face = kq_xarray_newfastarray(sizeof(kq_timporter3dface));
    o->key = kq_xarray_newfastarray(sizeof(kq_tquatern));
}

void kq_importer3d_objinsertchannel(kq_timporter3d *record, const char *texture, const char *render, int alpha,
                                    int red, int green, int blue)
{
    // Texture and render are treated apart. An empty texture leaves the slot empty, but the render
    // is always filled, with the default if need be, and a render on the object replaces the
    // material's in convertface. Unlike a material, an object does not offer its own name as a
    // render.
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr || o->nbchannel >= kq_importer3d_nbchannel)
        return;
    const int n = o->nbchannel;
    if (texture != nullptr && texture[0] != 0)
        kq_str_copy(o->texturename[n], texture);
    kq_importer3d_plainrender(o->rendername[n], render);
    kq_importer3d_setchannelcolor(o, n, alpha, red, green, blue);
    o->nbchannel++;
}

void kq_importer3d_objsetparent(kq_timporter3d *record, const char *parent)
{
    if (kq_timporter3dobject *o = kq_importer3d_currentobject(record))
        kq_str_copy(o->parentname, parent);
}

// clang-format off
void kq_importer3d_objsetcollisionid(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::collisionid>(r, v); }
// Drops the object's own geometry before skinning. An empty object can still act as a bone and
// receive faces from others.
void kq_importer3d_objsetempty(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::empty>(r, v); }
void kq_importer3d_objsethidden(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::hidden>(r, v); }
void kq_importer3d_objsetlod(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::lod>(r, v); }
void kq_importer3d_objsetdynamic(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::dynamic>(r, v); }
void kq_importer3d_objsetzlimitmin(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::zlimitmin>(r, v); }
void kq_importer3d_objsetzlimitmax(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::zlimitmax>(r, v); }
// The value is handed to the scene as the size argument of the explosion; 0 leaves the object in
// one piece.
void kq_importer3d_objsetexplode(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::explode>(r, v); }
void kq_importer3d_objsettwosided(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::twosided>(r, v); }
void kq_importer3d_objseteffectchannel(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::effectchannel>(r, v); }
void kq_importer3d_objsetsmoothlight(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::smoothlight>(r, v); }
void kq_importer3d_objsetsimplelight(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::simplelight>(r, v); }
void kq_importer3d_objsetsprite(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::sprite>(r, v); }
void kq_importer3d_objsetflatlight(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::flatlight>(r, v); }
void kq_importer3d_objsetfacemap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::facemap>(r, v); }
void kq_importer3d_objsetcubemap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::cubemap>(r, v); }
void kq_importer3d_objsetspheremap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::spheremap>(r, v); }
void kq_importer3d_objsetforcenormal(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::forcenormal>(r, v); }
void kq_importer3d_objsetenvlight(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::envlight>(r, v); }
void kq_importer3d_objsetenvmap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::envmap>(r, v); }
void kq_importer3d_objsetrefmap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::refmap>(r, v); }
void kq_importer3d_objsetabsmap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::absmap>(r, v); }
void kq_importer3d_objsetembossbumpmap(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::embossbumpmap>(r, v); }
// clang-format on

void kq_importer3d_objinsertanimquatern(kq_timporter3d *record, float x, float y, float z, float qx, float qy,
                                        float qz, float qw)
{
    // The position comes first in the structure and the rotation after it, so the order of this
    // list matters.
    kq_importer3d_insertkey(record, kq_tquatern{x, y, z, qx, qy, qz, qw});
}

void kq_importer3d_objinsertanimangle(kq_timporter3d *record, float x, float y, float z, int angx, int angy,
                                      int angz)
{
    // The position is written after the angles are converted, because the conversion fills the key
    // through its pointer and could overwrite what was there.
    kq_tquatern key{};
    kq_math_angletoquatern(&key, angx, angy, angz);
    key.posx = x;
    key.posy = y;
    key.posz = z;
    kq_importer3d_insertkey(record, key);
}

void kq_importer3d_objinsertanimmatrix(kq_timporter3d *record, float x, float y, float z, float m0, float m1,
                                       float m2, float m3, float m4, float m5, float m6, float m7, float m8)
{
    // The nine values go into the matrix in the order given. Only the rotation is converted; the
    // position is filled in afterwards, as for angles.
    const kq_tmatrix m{{m0, m1, m2, m3, m4, m5, m6, m7, m8}};
    kq_tquatern key{};
    kq_math_matrixtoquatern(&m, &key);
    key.posx = x;
    key.posy = y;
    key.posz = z;
    kq_importer3d_insertkey(record, key);
}

// ---- vertices and faces ----

kq_timporter3dvertex *kq_importer3d_vertexinsert(kq_timporter3d *record, float x, float y, float z)
{
    // Coordinates are kept relative to the object, as movetobone shows by adding the object's
    // position. The returned pointer leads into the vertex array and should be used before the
    // next insert, which may move the block. Null means no object or no memory.
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr)
        return nullptr;
    auto *v = static_cast<kq_timporter3dvertex *>(kq_xarray_insertcellend(o->vertex));
    if (v != nullptr) {
        v->x = x;
        v->y = y;
        v->z = z;
    }
    return v;
}

// Adds one weight to the vertex inserted last, so several calls in a row give it several bones.
// The mark on the object is needed as well: skinning passes over objects without it.
void kq_importer3d_vertexweight(kq_timporter3d *record, int weight, const char *bone)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr)
        return;
    auto *v = kq_importer3d_last<kq_timporter3dvertex>(o->vertex);
    if (v == nullptr)
        return;
    o->flag |= kq_importer3d_objweighted;
    kq_importer3d_addweight(v, weight, bone);
}

void kq_importer3d_faceinsert(kq_timporter3d *record, float x0, float y0, float z0, float x1, float y1, float z1,
                              float x2, float y2, float z2, const char *material)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr)
        return;
    // The count before the inserts is the index of the first new vertex: with 12 vertices present
    // the face gets 12, 13 and 14. Each face made this way has three vertices of its own, shared
    // with no other.
    const int first = kq_xarray_getnbcell(o->vertex);
    if (kq_importer3d_vertexinsert(record, x0, y0, z0) == nullptr ||
        kq_importer3d_vertexinsert(record, x1, y1, z1) == nullptr ||
        kq_importer3d_vertexinsert(record, x2, y2, z2) == nullptr)
        return;
    kq_importer3d_faceinsertindexed(record, first, first + 1, first + 2, material);
}

void kq_importer3d_faceinsertindexed(kq_timporter3d *record, int index0, int index1, int index2,
                                     const char *material)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    if (o == nullptr)
        return;
    // The corners are checked before the face is made, so a bad index leaves no half-filled face
    // behind. With 4 vertices the valid indexes are 0 to 3. A rejected face is dropped without
    // notice and the previous face stays the current one.
    const int n = kq_xarray_getnbcell(o->vertex);
    const int corners[3] = {index0, index1, index2};
    for (int c : corners)
        if (c < 0 || c >= n)
            return;
    auto *f = static_cast<kq_timporter3dface *>(kq_xarray_insertcellend(o->face));
    if (f == nullptr)
        return;
    for (int i = 0; i < 3; i++)
        f->point[i].vertex = corners[i];
    kq_importer3d_resolvematerial(record, f, material);
}

void kq_importer3d_faceinsertchannel(kq_timporter3d *record, float u0, float v0, float u1, float v1, float u2,
                                     float v2, int alpha, int red, int green, int blue, const char *texture,
                                     const char *render)
{
    // Adds the next channel to the current face; calls beyond the channel capacity are ignored.
    // The coordinates arrive per corner and are stored per corner and channel.
    kq_timporter3dface *f = kq_importer3d_currentface(record);
    if (f == nullptr || f->nbchannel >= kq_importer3d_nbchannel)
        return;
    const int n = f->nbchannel;
    const float u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    for (int i = 0; i < 3; i++) {
        f->point[i].u[n] = u[i];
        f->point[i].v[n] = v[i];
    }
    kq_importer3d_setchannelcolor(f, n, alpha, red, green, blue);
    kq_tstr text;
    kq_importer3d_plainrender(text, render);
    // Faces hold allocated texts and not fixed buffers, which keeps the many cells small. They
    // belong to the face and are released by cleargeometry.
    f->rendername[n] = kq_importer3d_strdup(text);
    if (texture != nullptr && texture[0] != 0) {
        // The directory is dropped, so a face texture is later looked for by its bare file name.
        // The buffer can be used again because the render name was copied out of it just before.
        kq_importer3d_getbarefilename(text, texture);
        f->texturename[n] = kq_importer3d_strdup(text);
    }
    f->nbchannel++;
}

void kq_importer3d_faceweight(kq_timporter3d *record, int weight0, const char *bone0, int weight1,
                              const char *bone1, int weight2, const char *bone2)
{
    kq_timporter3dobject *o = kq_importer3d_currentobject(record);
    kq_timporter3dface *f = kq_importer3d_currentface(record);
    if (f == nullptr)
        return;
    // The weights are stored on the vertices and not on the face. When faces share a vertex
    // through indexes, that vertex collects one weight from each call. The object pointer needs no
    // test, since a current face cannot exist without a current object.
    const int weights[3] = {weight0, weight1, weight2};
    const char *bones[3] = {bone0, bone1, bone2};
    for (int i = 0; i < 3; i++) {
        auto *v = static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, f->point[i].vertex, 0));
        if (v != nullptr)
            kq_importer3d_addweight(v, weights[i], bones[i]);
    }
    o->flag |= kq_importer3d_objweighted;
}

void kq_importer3d_facesetcolor(kq_timporter3d *record, int a0, int r0, int g0, int b0, int a1, int r1, int g1,
                                int b1, int a2, int r2, int g2, int b2)
{
    kq_timporter3dface *f = kq_importer3d_currentface(record);
    if (f == nullptr)
        return;
    // One colour for each corner, in the order alpha, red, green, blue. These are separate from
    // the channel colours and go to the corners of the scene face.
    const int c[3][4] = {{a0, r0, g0, b0}, {a1, r1, g1, b1}, {a2, r2, g2, b2}};
    for (int i = 0; i < 3; i++) {
        f->point[i].alpha = kq_importer3d_clampbyte(c[i][0]);
        f->point[i].red = kq_importer3d_clampbyte(c[i][1]);
        f->point[i].green = kq_importer3d_clampbyte(c[i][2]);
        f->point[i].blue = kq_importer3d_clampbyte(c[i][3]);
    }
}

// clang-format off
void kq_importer3d_facesettwosided(kq_timporter3d *r, int v) { kq_importer3d_setface<&kq_timporter3dface::twosided>(r, v); }
void kq_importer3d_faceseteffectchannel(kq_timporter3d *r, int v) { kq_importer3d_setface<&kq_timporter3dface::effectchannel>(r, v); }
// A material whose group is not 1 is applied later and replaces the group set here.
void kq_importer3d_facesetsmoothinggroup(kq_timporter3d *r, int v) { kq_importer3d_setface<&kq_timporter3dface::smoothinggroup>(r, v); }
// clang-format on

// ---- lights, cameras, merged scenes ----

void kq_importer3d_lightinsert(kq_timporter3d *record, const char *name, float x, float y, float z,
                               float intensity, int red, int green, int blue)
{
    // Written as a negated comparison so that a NaN intensity is refused together with zero and
    // negative ones. The intensity becomes the size of the sphere that stands for the light, so it
    // has to be positive.
    if (record == nullptr || !(intensity > 0.0f))
        return;
    auto *l = static_cast<kq_timporter3dlight *>(kq_xarray_insertcellend(record->light));
    if (l == nullptr)
        return;
    kq_str_copy(l->name, name);
    l->posx = x;
    l->posy = y;
    l->posz = z;
    l->intensity = intensity;
    l->red = kq_importer3d_clampbyte(red);
    l->green = kq_importer3d_clampbyte(green);
    l->blue = kq_importer3d_clampbyte(blue);
}

// The other two camera inserts end here, so the record knows cameras by position and three angles
// only.
void kq_importer3d_sceneinsertcameraangle(kq_timporter3d *record, float x, float y, float z, int angle0,
                                          int angle1, int angle2)
{
    if (record == nullptr)
        return;
    auto *c = static_cast<kq_timporter3dcamera *>(kq_xarray_insertcellend(record->camera));
    if (c == nullptr)
        return;
    c->posx = x;
    c->posy = y;
    c->posz = z;
    c->angle[0] = static_cast<float>(angle0);
    c->angle[1] = static_cast<float>(angle1);
    c->angle[2] = static_cast<float>(angle2);
}

void kq_importer3d_sceneinsertcameraquatern(kq_timporter3d *record, float x, float y, float z, float qx, float qy,
                                            float qz, float qw)
{
    if (record == nullptr)
        return;
    // The position is left at zero because only the rotation is wanted; the camera's place is
    // passed on unchanged. The way to angles leads through a matrix, in the xzy order of the call.
    const kq_tquatern q{0.0f, 0.0f, 0.0f, qx, qy, qz, qw};
    kq_tmatrix m{};
    kq_math_quaterntomatrix(&q, &m);
    int a0 = 0, a1 = 0, a2 = 0;
    kq_math_matrixtoanglexzy(&m, &a0, &a1, &a2);
    kq_importer3d_sceneinsertcameraangle(record, x, y, z, a0, a1, a2);
}

void kq_importer3d_sceneinsertcameratarget(kq_timporter3d *record, float x, float y, float z, float targetx,
                                           float targety, float targetz, int roll)
{
    if (record == nullptr)
        return;
    // Elevation and heading follow from the line between camera and target. The roll cannot be
    // derived from two points, so it comes from the caller as the third angle.
    int elevation = 0, heading = 0;
    kq_math_vectortoangle(x, y, z, targetx, targety, targetz, &elevation, &heading);
    kq_importer3d_sceneinsertcameraangle(record, x, y, z, elevation, heading, roll);
}

// The record takes the scene over and releases it in free, not after the conversion. The caller
// should not release it as well.
void kq_importer3d_scenemergescene(kq_timporter3d *record, kq_tscn3d *scene)
{
    if (record == nullptr || scene == nullptr)
        return;
    if (auto *cell = static_cast<kq_tscn3d **>(kq_xarray_insertcellend(record->mergescene)))
        *cell = scene;
}

// ---- option field ----

void kq_importer3d_updatefield(kq_timporter3d *record)
{
    // Brings record and field into agreement in both directions: keys that exist are read into the
    // record and missing ones are written from it. After an edit of the field this has to be
    // called before the values count.
    if (record == nullptr)
        return;
    if (record->field == nullptr)
        record->field = kq_field_new();
    kq_tfield *field = record->field;
    // The key "scene" has two uses: its value is the scene name and its sub-field holds the scene
    // options. The name is settled first, so the next line finds the key already there.
    kq_importer3d_synctext(field, "scene", record->scenename, "");
    kq_importer3d_syncscene(record, kq_importer3d_subfield(field, "scene", record->scenename));
    kq_tfield *materials = kq_importer3d_subfield(field, "materials", "field>");
    for (int i = 0; i < kq_xarray_getnbcell(record->material); i++) {
        auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(record->material, i, 0));
        // Items are matched by name and not by position, so a field saved earlier still fits when
        // materials come in another order. Materials with the same name share one set of keys.
        kq_tfield *sub = kq_importer3d_subfield(materials, m->name, "field>");
        kq_importer3d_syncchannels(sub, m);
        kq_importer3d_syncflags(sub, m, kq_importer3d_materialkeys);
    }
    kq_tfield *objects = kq_importer3d_subfield(field, "objects", "field>");
    for (int i = 0; i < kq_xarray_getnbcell(record->object); i++) {
        auto *o = static_cast<kq_timporter3dobject *>(kq_xarray_getcell(record->object, i, 0));
        kq_importer3d_syncflags(kq_importer3d_subfield(objects, o->name, "field>"), o, kq_importer3d_objectkeys);
    }
}

void kq_importer3d_editfield(kq_timporter3d *record)
{
    if (record == nullptr || record->usefield == 0)
        return;
    // A record without a loaded file gets a field built from its present values, so there is
    // something to show.
    if (record->field == nullptr)
        kq_importer3d_updatefield(record);
    constexpr const char *entries[] = {"Edit field", "Update field", "Rebuild field", "Quit and import"};
    for (bool more = true; more;) {
        // The entries are added again for each round, just before the list is shown. The position
        // in the array is the answer tested in the switch below.
        for (int i = 0; i < 4; i++)
            kq_winbox_addselect(i, entries[i], 0);
        switch (kq_winbox_listselect(nullptr, nullptr, -1, -1, 0)) {
        case 0:
            // "Load" fills the same field in place; any other answer is taken over.
            kq_importer3d_insertfield(record, kq_winbox_field(record->field, "Importer3d", nullptr, -1, -1));
            break;
        case 1:
            kq_importer3d_updatefield(record);
            break;
        case 2:
            // An empty field has no keys to read, so the update that follows writes the record's
            // present values into it. Edits not yet taken by the record are lost; those already
            // taken stay.
            kq_importer3d_insertfield(record, kq_field_new());
            kq_importer3d_updatefield(record);
            break;
        default:
            more = false;
            break;
        }
    }
    // Takes over edits made since the last update, so the conversion sees them even if "Update
    // field" was not chosen. The file is written after this and holds the agreed values; it needs
    // a name, which scenesetname provides.
    kq_importer3d_updatefield(record);
    if (record->fieldfilename[0] != 0)
        kq_field_save(record->field, record->fieldfilename);
}

void kq_importer3d_insertfield(kq_timporter3d *record, kq_tfield *field)
{
    // The record's own field again would be released and kept dangling.
    if (record == nullptr || field == record->field)
        return;
    // The record becomes the owner of the new field and releases the old one. Passing null while a
    // field is present just removes it.
    if (record->field != nullptr)
        kq_field_free(record->field);
    record->field = field;
}

kq_tbitmap *kq_importer3d_loadbitmap(const char *path)
{
    if (path == nullptr)
        return nullptr;
    // Tries the path as given, then the file name alone, which helps when a model names a
    // directory from another machine. Null comes back when neither loads, and the caller decides
    // whether that is an error.
    kq_tbitmap *bitmap = kq_bitmap_loadall(path);
    if (bitmap != nullptr)
        return bitmap;
    kq_tstr bare;
    kq_importer3d_getbarefilename(bare, path);
    return bare[0] != 0 ? kq_bitmap_loadall(bare) : nullptr;
}

void kq_importer3d_getbarefilename(char *out, const char *path)
{
    // Strips the directory by its length, then joins name and extension: "tex/wall.tga" becomes
    // "wall.tga". A file without extension gets no dot. The output must not be the buffer of the
    // path, since it is written before the extension is read.
    kq_tstr directory, extension;
    kq_str_getfiledirectory(directory, path);
    const char *file = path != nullptr ? path + std::strlen(directory) : "";
    kq_str_getfilename(out, file);
    kq_str_getfileextension(extension, file);
    if (extension[0] != 0) {
        kq_str_append(out, ".");
        kq_str_append(out, extension);
    }
}

void kq_importer3d_getfieldfilename(char *out, const char *source)
{
    // The directory text keeps its separator, so the parts can simply be joined: "models/car.obj"
    // gives "models/car.fld". The source's extension is lost, so two sources that differ only
    // there share one option file.
    kq_tstr base;
    kq_str_getfiledirectory(out, source);
    kq_str_getfilename(base, source);
    kq_str_append(out, base);
    kq_str_append(out, ".fld");
}

// ---- conversion ----

namespace {

// A step's progress window: a value before item i only when 256 x i / n
// changes, 256 once at the end with the closing text, then closed.
class kq_timporter3dprogress {
public:
    // The text is kept as a pointer and used until the window closes, so it has to outlive the
    // object; the callers pass literals.
    explicit kq_timporter3dprogress(const char *text) : text(text), window(kq_winbox_installprogress(-1, -1)) {}
    ~kq_timporter3dprogress() { close(text); }
    // A copy would uninstall the same window a second time, so copying is switched off.
    kq_timporter3dprogress(const kq_timporter3dprogress &) = delete;
    kq_timporter3dprogress &operator=(const kq_timporter3dprogress &) = delete;
    void step(int64_t i, int64_t n)
    {
        // Needs n above 0, which a loop over i < n ensures. With n at 1000, item 3 gives 768 /
        // 1000 = 0 like the item before and draws nothing, while item 4 gives 1024 / 1000 = 1 and
        // draws. The 64-bit type keeps the product from overflowing.
        const int64_t value = i * kq_winbox_progressfull / n;
        if (i == 0 || value != (i - 1) * kq_winbox_progressfull / n)
            kq_winbox_progress(window, text, 0, static_cast<int>(value));
    }
    void show(int value) { kq_winbox_progress(window, text, 0, value); }
    void close(const char *last)
    {
        // A step may close its window early with another text; the destructor then comes here
        // again and must not touch a window already gone.
        if (!open)
            return;
        open = false;
        kq_winbox_progress(window, last, 0, kq_winbox_progressfull);
        kq_winbox_uninstallprogress(window);
    }

private:
    const char *text;
    kq_twbwindow *window;
    bool open = true;
};

void kq_importer3d_print(const char *text)
{
    kq_winbox_printconsol(text);
}

void kq_importer3d_printshown(const char *text)
{
    kq_winbox_printconsol(text);
    kq_winbox_showconsol(-1, -1);
}

void kq_importer3d_printred(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_bitmap_pixelconvert24to16(255, 0, 0));
}

// Writes to the shared system options, where the scene passes read them. The value stays after the
// conversion has ended.
void kq_importer3d_setsystemkey(const char *name, const char *value)
{
    kq_tfield *options = kq_sys_getfield();
    if (kq_field_getkeyindex(options, name) >= 0)
        kq_field_setnamedkeyvalue(options, name, value);
    else
        kq_field_insertkey(options, name, value, "");
}

bool kq_importer3d_isknownrender(const char *name, int *shader)
{
    *shader = kq_baseed_getrendershortnameindex(name);
    return *shader != -1;
}

// The first six characters equal the prefix, any case.
bool kq_importer3d_hasprefix(const char *name, const char *prefix)
{
    // The buffer starts out zeroed, so a name shorter than six characters is compared as it is.
    // The prefix itself has to be six characters long, as "light_" and "mrph0_" are; a longer one
    // could never match.
    char head[7] = {};
    for (int i = 0; i < 6 && name[i] != 0; i++)
        head[i] = name[i];
    return kq_str_cmpcase(head, prefix) == 0;
}

bool kq_importer3d_islight(kq_tobj3d *o)
{
    // The name is the only mark of a light. The conversion gives its light spheres this prefix,
    // and an imported or merged object whose name starts the same way is treated as a light too.
    return o != nullptr && kq_importer3d_hasprefix(kq_obj3d_getname(o), "light_");
}

template <typename T> T *kq_importer3d_cell(kq_txarray *cells, int i)
{
    return static_cast<T *>(kq_xarray_getcell(cells, i, 0));
}

kq_timporter3dmaterial *kq_importer3d_facematerial(kq_timporter3d *record, const kq_timporter3dface *f)
{
    return kq_importer3d_cell<kq_timporter3dmaterial>(record->material, f->material);
}

// ---- materials ----

void kq_importer3d_materialflags(kq_tmaterial3d *mat, const kq_timporter3dmaterial *m)
{
    if (mat == nullptr)
        return;
    kq_material3d_setmipmap(mat, m->mipmap);
    kq_material3d_setfiltering(mat, m->filtering);
    kq_material3d_setcompression(mat, m->compression);
    kq_material3d_setdynamic(mat, m->dynamic);
}

// The frames directory + base + k + "." + extension after the channel's
// texture, while they load.
void kq_importer3d_animatetexture(kq_tscn3d *scene, kq_timporter3dmaterial *m, const char *path, const char *base,
                                  kq_tmaterial3d *mat)
{
    if (mat == nullptr)
        return;
    // The index is kept because inserting frames may move the scene's materials and leave the
    // pointer behind.
    const int first = kq_scn3d_getmaterial3dindex(scene, mat);
    kq_material3d_setanimationtypetexture(mat);
    kq_tstr directory, extension;
    kq_str_getfiledirectory(directory, path);
    kq_str_getfileextension(extension, path);
    // Frames are numbered from 0 without padding, and the first one missing ends the run. For
    // "tex/fire.tga" these are "tex/fire0.tga", "tex/fire1.tga" and so on.
    for (int k = 0;; k++) {
        kq_tstr framebase, frame;
        kq_str_copy(framebase, base);
        kq_str_appenddec(framebase, k);
        kq_str_copy(frame, directory);
        kq_str_append(frame, framebase);
        kq_str_append(frame, ".");
        kq_str_append(frame, extension);
        // A frame that is already in the scene is not loaded again, which happens when two
        // materials use the same animated texture.
        kq_tmaterial3d *framemat = kq_scn3d_getnamedmaterial3d(scene, framebase);
        if (framemat == nullptr) {
            kq_tbitmap *bitmap = kq_importer3d_loadbitmap(frame);
            if (bitmap == nullptr) {
                // Without a single frame there is nothing to play, so the animation switched on
                // above is taken back. The material is fetched again by its index.
                if (k == 0)
                    kq_material3d_disableanimation(kq_scn3d_getindexedmaterial3d(scene, first));
                return;
            }
            kq_importer3d_print(frame);
            framemat = kq_scn3d_getindexedmaterial3d(scene, kq_scn3d_insertmaterial3d(scene, bitmap, 0));
        }
        kq_importer3d_materialflags(framemat, m);
        kq_material3d_setanimationtypetexture(framemat);
        kq_material3d_setanimationspeed(framemat, m->animspeed);
        kq_material3d_setanimationsize(framemat, m->animsizex, m->animsizey);
    }
}

// One channel of a used material; false when its texture was not found.
bool kq_importer3d_convertchannel(kq_tscn3d *scene, kq_timporter3dmaterial *m, int c)
{
    // A bitmap given in memory wins over a file name and ends the work here; the animation
    // settings below are reached by textures from files only.
    if (m->bitmap[c] != nullptr) {
        kq_importer3d_print(kq_bitmap_getname(m->bitmap[c]));
        m->scenematerialindex[c] = kq_scn3d_insertmaterial3d(scene, m->bitmap[c], m->compression);
        // The scene owns the bitmap now: a second conversion must not hand
        // it over again.
        m->bitmap[c] = nullptr;
        return true;
    }
    const char *path = m->texturename[c];
    // No texture is not an error: the channel keeps its material index and counts as done.
    if (path[0] == 0)
        return true;
    bool found = true;
    kq_tstr base;
    kq_str_getfilename(base, path);
    // Scene materials are found by file name without directory or extension. A texture used by
    // several channels is loaded once, and "a/wall.tga" and "b/wall.tga" count as the same one.
    kq_tmaterial3d *mat = kq_scn3d_getnamedmaterial3d(scene, base);
    if (mat != nullptr) {
        m->scenematerialindex[c] = kq_scn3d_getmaterial3dindex(scene, mat);
    } else {
        kq_importer3d_print(path);
        kq_tbitmap *bitmap = kq_importer3d_loadbitmap(path);
        if (bitmap != nullptr) {
            m->scenematerialindex[c] = kq_scn3d_insertmaterial3d(scene, bitmap, m->compression);
        } else {
            kq_importer3d_printred("Warning, texture not found!");
            found = false;
        }
    }
    // Looked up again so that a material just inserted gets its flags in the same way as one
    // found. It is null if the texture was missing, and the steps below allow for that.
    mat = kq_scn3d_getnamedmaterial3d(scene, base);
    if (mat != nullptr) {
        kq_importer3d_materialflags(mat, m);
        if (m->animblock != 0)
            kq_material3d_setanimationtypeblock(mat);
        if (m->animscroll != 0)
            kq_material3d_setanimationtypescroll(mat);
        if (m->animwave != 0)
            kq_material3d_setanimationtypewave(mat);
    }
    if (m->animtexture != 0)
        kq_importer3d_animatetexture(scene, m, path, base, mat);
    // Inserting frames may have moved the scene's materials.
    mat = kq_scn3d_getnamedmaterial3d(scene, base);
    if (mat != nullptr) {
        kq_material3d_setanimationspeed(mat, m->animspeed);
        kq_material3d_setanimationsize(mat, m->animsizex, m->animsizey);
    }
    return found;
}

// ---- skinning ----

void kq_importer3d_bindbones(kq_timporter3d *record)
{
    // Turns bone names into object indexes. It runs before faces are moved, and it empties each
    // object used as a bone, so that a bone ends up with skinned faces in place of its own shape.
    const int nbobject = kq_xarray_getnbcell(record->object);
    for (int oi = 0; oi < nbobject; oi++) {
        auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, oi);
        for (int vi = 0; vi < kq_xarray_getnbcell(o->vertex); vi++) {
            auto *v = kq_importer3d_cell<kq_timporter3dvertex>(o->vertex, vi);
            // The index moves on only past a weight that is kept. Deleting a cell brings the next
            // one to the same place, so stepping after a deletion would skip it.
            for (int wi = 0; v->weight != nullptr && wi < kq_xarray_getnbcell(v->weight);) {
                auto *w = kq_importer3d_cell<kq_timporter3dweight>(v->weight, wi);
                w->boneindex = -1;
                for (int b = 0; b < nbobject && w->boneindex < 0; b++) {
                    auto *bone = kq_importer3d_cell<kq_timporter3dobject>(record->object, b);
                    // An object cannot be its own bone. Besides making no sense, a match would
                    // clear the very vertices that these loops are walking. With two objects of
                    // one name the first is taken.
                    if (b != oi && kq_str_cmpcase(bone->name, w->bonename) == 0) {
                        w->boneindex = b;
                        kq_importer3d_cleargeometry(bone);
                    }
                }
                if (w->boneindex >= 0)
                    wi++;
                else
                    kq_xarray_deletecell(v->weight, wi);
            }
        }
    }
}

// The bone of a face: the first with the highest count x sum x count of its
// corners' weights, -1 when none scores above 0.
int kq_importer3d_facebone(kq_timporter3dobject *o, const kq_timporter3dface *f, std::vector<int64_t> &count,
                           std::vector<int64_t> &sum)
{
    // The two lists are passed in and reset for each face, which saves an allocation for each of
    // many faces. They need one entry for each object of the record.
    std::fill(count.begin(), count.end(), 0);
    std::fill(sum.begin(), sum.end(), 0);
    for (const kq_timporter3dfacepoint &p : f->point) {
        auto *v = kq_importer3d_cell<kq_timporter3dvertex>(o->vertex, p.vertex);
        for (int wi = 0; v != nullptr && wi < kq_xarray_getnbcell(v->weight); wi++) {
            auto *w = kq_importer3d_cell<kq_timporter3dweight>(v->weight, wi);
            if (w->boneindex >= 0 && w->boneindex < static_cast<int>(count.size())) {
                count[w->boneindex]++;
                sum[w->boneindex] += w->weight;
            }
        }
    }
    int best = -1;
    int64_t bestscore = 0;
    for (size_t b = 0; b < count.size(); b++) {
        // Being on more corners counts more than a large weight. A bone on two corners with weight
        // 100 each scores 2 x 200 x 2 = 800, one on a single corner with 255 scores 255. The
        // strict comparison below keeps the first bone on a tie.
        const int64_t score = count[b] * sum[b] * count[b];
        if (score > bestscore) {
            bestscore = score;
            best = static_cast<int>(b);
        }
    }
    return best;
}

void kq_importer3d_movetobone(kq_timporter3d *record, kq_timporter3dobject *o, const kq_timporter3dface *f,
                              kq_timporter3dobject *bone)
{
    kq_tmatrix inverse{};
    // The bone's first key is its rest pose. It is undone only when the pivot centre is on,
    // because otherwise the keys are not given to the scene object either.
    const bool turn = record->pivotcenter != 0 && kq_xarray_getnbcell(bone->key) > 0;
    if (turn) {
        const auto *key = kq_importer3d_cell<kq_tquatern>(bone->key, 0);
        kq_tquatern q{};
        kq_math_quaternsetpos(&q, key->posx, key->posy, key->posz);
        kq_math_quaternsetang(&q, key->x, key->y, key->z, key->w);
        kq_math_quaterntomatrix(&q, &inverse);
        kq_math_matrixinvert(&inverse);
    }
    // New vertices go to the end of the bone's list, and the copied face is pointed at them.
    // Vertices are not shared between moved faces, even if they were in the source.
    const int first = kq_xarray_getnbcell(bone->vertex);
    for (const kq_timporter3dfacepoint &p : f->point) {
        const auto *v = kq_importer3d_cell<kq_timporter3dvertex>(o->vertex, p.vertex);
        // Goes from the object's frame to the bone's by way of the scene: a vertex at 1 in an
        // object at 10, with the bone at 4, comes to 1 + 10 - 4 = 7.
        float x = v->x + o->posx - bone->posx, y = v->y + o->posy - bone->posy, z = v->z + o->posz - bone->posz;
        if (turn)
            kq_math_matrixtransform3d(&inverse, x, y, z, &x, &y, &z);
        auto *added = static_cast<kq_timporter3dvertex *>(kq_xarray_insertcellend(bone->vertex));
        if (added == nullptr)
            return;
        added->x = x;
        added->y = y;
        added->z = z;
        added->weight = nullptr;
    }
    auto *copy = static_cast<kq_timporter3dface *>(kq_xarray_insertcellend(bone->face));
    if (copy == nullptr)
        return;
    *copy = *f;
    // The copied face still holds the corner numbers of the source object, which mean nothing in
    // the bone's vertex list.
    for (int i = 0; i < 3; i++)
        copy->point[i].vertex = first + i;
    // The plain copy shares the text pointers with the source face. Both faces are cleared
    // separately later, so each needs texts of its own or they would be freed twice.
    for (int c = 0; c < kq_importer3d_nbchannel; c++) {
        copy->rendername[c] = kq_importer3d_strdup(f->rendername[c]);
        copy->texturename[c] = kq_importer3d_strdup(f->texturename[c]);
    }
}

void kq_importer3d_skin(kq_timporter3d *record)
{
    // Must come first: facebone relies on the indexes set there, and the bones must be empty
    // before faces are added to them.
    kq_importer3d_bindbones(record);
    const int nbobject = kq_xarray_getnbcell(record->object);
    std::vector<int64_t> count(static_cast<size_t>(nbobject)), sum(static_cast<size_t>(nbobject));
    kq_timporter3dprogress progress("Processing skining...");
    progress.show(0);
    for (int oi = 0; oi < nbobject; oi++) {
        // The window already shows 0 from the call above, so the first item does not draw it
        // again.
        if (oi > 0)
            progress.step(oi, nbobject);
        auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, oi);
        if ((o->flag & kq_importer3d_objweighted) == 0)
            continue;
        for (int fi = 0; fi < kq_xarray_getnbcell(o->face); fi++) {
            const auto *f = kq_importer3d_cell<kq_timporter3dface>(o->face, fi);
            const int b = kq_importer3d_facebone(o, f, count, sum);
            if (b >= 0)
                kq_importer3d_movetobone(record, o, f, kq_importer3d_cell<kq_timporter3dobject>(record->object, b));
        }
    }
    progress.close("Processing skining...");
    // The source objects are emptied only after the faces were copied, and a face without a bone
    // goes with the rest. The object cells themselves stay, because later steps pair record and
    // scene objects by index.
    for (int oi = 0; oi < nbobject; oi++) {
        auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, oi);
        if ((o->flag & kq_importer3d_objweighted) != 0) {
            kq_importer3d_cleargeometry(o);
            kq_xarray_deleteall(o->key);
        }
    }
}

// ---- objects and faces ----

bool kq_importer3d_anycolor(int a, int r, int g, int b)
{
    // Four zeros stand for a colour that was never given, as in a fresh cell.
    return a != 0 || r != 0 || g != 0 || b != 0;
}

// Skips colours not given, so the calls for material, object and face can follow each other and
// the last one that has a colour wins.
template <typename C> void kq_importer3d_channelcolor(kq_tobj3d *s, int face, int c, const C *cell)
{
    if (kq_importer3d_anycolor(cell->alpha[c], cell->red[c], cell->green[c], cell->blue[c]))
        kq_obj3d_setfacecolor(s, face, c, cell->alpha[c], cell->red[c], cell->green[c], cell->blue[c]);
}

void kq_importer3d_convertface(kq_tscn3d *scene, kq_tobj3d *s, kq_timporter3dobject *o, kq_timporter3dface *f,
                               kq_timporter3dmaterial *m)
{
    // The scene may refuse a face, which shows only in a count that did not grow. Going on would
    // then write the settings to an index that does not exist.
    const int before = kq_obj3d_getnbface(s);
    kq_obj3d_insertface(s, f->point[0].vertex, f->point[1].vertex, f->point[2].vertex);
    if (kq_obj3d_getnbface(s) == before)
        return;
    const int face = before;
    kq_obj3d_setfacenbchannel(s, face, f->nbchannel);
    // For each channel the sources are applied from general to specific: material, object, then
    // the face's own texture and colour. Since each step overwrites the one before, the order of
    // these blocks is the order of precedence.
    for (int c = 0; c < kq_importer3d_nbchannel; c++) {
        int shader = 0;
        if (c == 0 && m != nullptr) {
            kq_obj3d_setfacematerial(s, face, 0, m->scenematerialindex[0]);
            kq_obj3d_setfacenbchannel(s, face, 1);
        }
        if (m != nullptr && kq_importer3d_isknownrender(m->rendername[c], &shader)) {
            kq_obj3d_setfacerender(s, face, c, shader);
            kq_obj3d_setfacematerial(s, face, c, m->scenematerialindex[c]);
            // The channel count follows the last known render: with renders on channels 0 and 2 it
            // becomes 1 and then 3. An unknown render leaves the count where it was.
            kq_obj3d_setfacenbchannel(s, face, c + 1);
        }
        if (kq_importer3d_isknownrender(o->rendername[c], &shader)) {
            kq_obj3d_setfacerender(s, face, c, shader);
            kq_obj3d_setfacematerial(s, face, c, o->scenematerialindex[c]);
            kq_obj3d_setfacenbchannel(s, face, c + 1);
        }
        if (o->texturename[c][0] != 0)
            kq_obj3d_setfacematerial(s, face, c, o->scenematerialindex[c]);
        if (f->texturename[c] != nullptr && f->texturename[c][0] != 0) {
            if (kq_tbitmap *bitmap = kq_importer3d_loadbitmap(f->texturename[c])) {
                f->scenematerialindex[c] = kq_scn3d_insertmaterial3d(scene, bitmap, 1);
                kq_obj3d_setfacematerial(s, face, c, f->scenematerialindex[c]);
            }
        }
        if (m != nullptr)
            kq_importer3d_channelcolor(s, face, c, m);
        kq_importer3d_channelcolor(s, face, c, o);
        kq_importer3d_channelcolor(s, face, c, f);
    }
    // Coordinates are set for the full channel capacity and not just for the face's count, because
    // a material or object can add channels that the face did not have.
    for (int p = 0; p < 3; p++) {
        const kq_timporter3dfacepoint &pt = f->point[p];
        for (int c = 0; c < kq_importer3d_nbchannel; c++)
            kq_obj3d_setpointfacecoordmap(s, face, p, c, pt.u[c], pt.v[c]);
        kq_obj3d_setpointfacecolor(s, face, p, pt.alpha, pt.red, pt.green, pt.blue);
    }
    if (f->twosided != 0)
        kq_obj3d_setfaceflag(s, face, 1);
    if (f->effectchannel != 3)
        kq_obj3d_setfaceeffectchannel(s, face, f->effectchannel);
    if (f->smoothinggroup != 1)
        kq_obj3d_setfacesmoothinggroup(s, face, f->smoothinggroup);
}

void kq_importer3d_convertobject(kq_timporter3d *record, kq_tscn3d *scene, kq_timporter3dobject *o)
{
    // Has to come before the faces, which take the object's material indexes while they are
    // converted.
    for (int c = 0; c < kq_importer3d_nbchannel; c++)
        if (o->texturename[c][0] != 0)
            if (kq_tbitmap *bitmap = kq_importer3d_loadbitmap(o->texturename[c]))
                o->scenematerialindex[c] = kq_scn3d_insertmaterial3d(scene, bitmap, 1);
    // One scene object is made for each record object, empty ones included, and it is added at the
    // end. Later steps use the same index on both sides and depend on this.
    kq_scn3d_insertobj3d(scene, o->name, o->posx, o->posy, o->posz);
    kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, kq_scn3d_getnbobj3d(scene) - 1);
    if (s == nullptr)
        return;
    for (int vi = 0; vi < kq_xarray_getnbcell(o->vertex); vi++) {
        const auto *v = kq_importer3d_cell<kq_timporter3dvertex>(o->vertex, vi);
        kq_obj3d_insertpoint(s, v->x, v->y, v->z);
    }
    for (int fi = 0; fi < kq_xarray_getnbcell(o->face); fi++) {
        auto *f = kq_importer3d_cell<kq_timporter3dface>(o->face, fi);
        kq_importer3d_convertface(scene, s, o, f, kq_importer3d_facematerial(record, f));
    }
    if (kq_obj3d_getnbface(s) == 0 && record->preserveemptyobject != 0) {
        // A small hidden solid keeps the object through the scene check.
        constexpr float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0.5f, 1, 0.5f}};
        constexpr int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
        // The object may still have vertices without faces, so the corners of the solid are
        // counted from the present number of points.
        const int first = kq_obj3d_getnbpoint(s);
        for (const auto &p : points)
            kq_obj3d_insertpoint(s, p[0], p[1], p[2]);
        for (const auto &f : faces)
            kq_obj3d_insertface(s, first + f[0], first + f[1], first + f[2]);
        // The mark is set on the record's object; objectflags hides the scene object from it
        // later.
        o->hidden = 1;
    }
    if (record->xyzcenter != 0)
        kq_obj3d_centerpivot(s);
    else if (record->ycenter != 0)
        kq_obj3d_centerpivoty(s);
}

// ---- object parameters ----

void kq_importer3d_objectflags(kq_tobj3d *s, const kq_timporter3dobject *o)
{
    // Zero means not asked for, so these steps switch things on but never off.
    if (o->hidden != 0)
        kq_obj3d_hide(s);
    if (o->lod != 0)
        kq_obj3d_setlod(s, o->lod);
    if (o->dynamic != 0)
        kq_obj3d_setdynamic(s, o->dynamic);
    if (o->zlimitmin != 0)
        kq_obj3d_setzlimitmin(s, o->zlimitmin);
    if (o->zlimitmax != 0)
        kq_obj3d_setzlimitmax(s, o->zlimitmax);
    for (int k = 0; k < kq_obj3d_getnbface(s); k++) {
        if (o->twosided != 0)
            kq_obj3d_setfaceflag(s, k, 1);
        if (o->effectchannel != 3)
            kq_obj3d_setfaceeffectchannel(s, k, o->effectchannel);
    }
    if (o->smoothlight != 0)
        kq_obj3d_setsmoothlight(s);
    if (o->forcenormal != 0)
        kq_obj3d_setforcenormal(s, 1);
    if (o->simplelight != 0)
        kq_obj3d_setsimplelight(s);
    if (o->sprite != 0)
        kq_obj3d_setsprite(s);
    if (o->cubemap != 0)
        kq_obj3d_cubemap(s, -1);
    if (o->spheremap != 0)
        kq_obj3d_spheremap(s, -1);
    if (o->envlight != 0)
        kq_obj3d_setenvlight(s);
    if (o->envmap != 0)
        kq_obj3d_setenvmap(s);
    if (o->refmap != 0)
        kq_obj3d_setrefmap(s);
    if (o->absmap != 0)
        kq_obj3d_setabsmap(s);
    if (o->embossbumpmap != 0)
        kq_obj3d_setembossbumpmap(s);
}

void kq_importer3d_materialobjectflags(kq_timporter3d *record, kq_tobj3d *s, const kq_timporter3dobject *o)
{
    // Runs after the object's own flags, so a material's settings win. Most of them act on the
    // whole object although they come from one face: one face with a hidden material hides the
    // object, and for numbers such as the limits the last face with a value counts.
    for (int k = 0; k < kq_xarray_getnbcell(o->face); k++) {
        const kq_timporter3dmaterial *m =
            kq_importer3d_facematerial(record, kq_importer3d_cell<kq_timporter3dface>(o->face, k));
        if (m == nullptr)
            continue;
        if (m->collisionid != 0)
            kq_obj3d_setcollisionid(s, static_cast<uint32_t>(m->collisionid));
        if (m->hidden != 0)
            kq_obj3d_hide(s);
        if (m->lod != 0)
            kq_obj3d_setlod(s, m->lod);
        if (m->objdynamic != 0)
            kq_obj3d_setdynamic(s, m->objdynamic);
        if (m->zlimitmin != 0)
            kq_obj3d_setzlimitmin(s, m->zlimitmin);
        if (m->zlimitmax != 0)
            kq_obj3d_setzlimitmax(s, m->zlimitmax);
        if (m->twosided != 0)
            kq_obj3d_setfaceflag(s, k, 1);
        if (m->effectchannel != 3)
            kq_obj3d_setfaceeffectchannel(s, k, m->effectchannel);
        if (m->smoothlight != 0)
            kq_obj3d_setsmoothlight(s);
        if (m->simplelight != 0)
            kq_obj3d_setsimplelight(s);
        if (m->sprite != 0)
            kq_obj3d_setsprite(s);
        if (m->cubemap != 0)
            kq_obj3d_cubemap(s, -1);
        if (m->spheremap != 0)
            kq_obj3d_spheremap(s, -1);
        // The record's own flag is tested here too, which forces normals on objects that have at
        // least one face with a material.
        if (m->forcenormal != 0 || record->forcenormal != 0)
            kq_obj3d_setforcenormal(s, 1);
        if (m->smoothinggroup != 1)
            kq_obj3d_setfacesmoothinggroup(s, k, m->smoothinggroup);
        if (m->envlight != 0)
            kq_obj3d_setenvlight(s);
        if (m->envmap != 0)
            kq_obj3d_setenvmap(s);
        if (m->refmap != 0)
            kq_obj3d_setrefmap(s);
        if (m->absmap != 0)
            kq_obj3d_setabsmap(s);
        if (m->embossbumpmap != 0)
            kq_obj3d_setembossbumpmap(s);
    }
}

void kq_importer3d_objectparameters(kq_timporter3d *record, kq_tscn3d *scene, kq_tquatern *scratch)
{
    kq_importer3d_print("Applying object parameters...");
    const int n = kq_xarray_getnbcell(record->object);
    kq_timporter3dprogress progress("Applying objects parameters...");
    // A pass of its own after the objects are made, because a parent may be listed after its child
    // and can be linked only once it exists.
    for (int i = 0; i < n; i++) {
        progress.step(i, n);
        const auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, i);
        kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, i);
        if (s == nullptr)
            continue;
        if (o->parentname[0] != 0)
            if (kq_tobj3d *parent = kq_scn3d_getnamedobj3d(scene, o->parentname))
                kq_scn3d_linkobj3d(scene, i, kq_scn3d_getobj3dindex(scene, parent));
        // Fetched again after the link call, so that no pointer from before it is relied on.
        s = kq_scn3d_getindexedobj3d(scene, i);
        // Set before the materials are applied: a material with an id other than 0 replaces the
        // object's.
        kq_obj3d_setcollisionid(s, static_cast<uint32_t>(o->collisionid));
        kq_importer3d_objectflags(s, o);
        kq_importer3d_materialobjectflags(record, s, o);
        if (record->pivotcenter != 0) {
            for (int k = 0; k < kq_xarray_getnbcell(o->key); k++) {
                const auto *key = kq_importer3d_cell<kq_tquatern>(o->key, k);
                // One quaternion is filled again for each key, and each key is inserted at the
                // present end, which keeps their order.
                kq_math_quaternsetpos(scratch, key->posx, key->posy, key->posz);
                kq_math_quaternsetang(scratch, key->x, key->y, key->z, key->w);
                kq_obj3d_insertquaternanim(s, kq_obj3d_getnbquaternanim(s), scratch);
            }
        }
    }
}

// ---- morphs ----

// The first object named stem + one of the pads + number; null when none.
kq_tobj3d *kq_importer3d_findframe(kq_tscn3d *scene, const char *stem, const char *const (&pads)[3],
                                   const char *number)
{
    // Copes with frame numbers written with or without leading zeros. For number "7" the names end
    // in "7", "07" and "007", tried in this order.
    for (const char *pad : pads) {
        kq_tstr name;
        kq_str_copy(name, stem);
        kq_str_append(name, pad);
        kq_str_append(name, number);
        if (kq_tobj3d *o = kq_scn3d_getnamedobj3d(scene, name))
            return o;
    }
    return nullptr;
}

void kq_importer3d_morph(kq_tscn3d *scene)
{
    constexpr const char *zeros[3] = {"0", "00", "000"};
    constexpr const char *pads[3] = {"", "0", "00"};
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, i);
        const char *name = kq_obj3d_getname(s);
        if (!kq_importer3d_hasprefix(name, "mrph0_") && !kq_importer3d_hasprefix(name, "mrph1_") &&
            !kq_importer3d_hasprefix(name, "mrph2_"))
            continue;
        kq_obj3d_freeanim(s);
        kq_tstr stem;
        kq_str_copy(stem, name);
        // The prefix just tested contains an underscore, so the search cannot fail. Cutting after
        // the last one keeps it in the stem: "mrph0_face_03" gives "mrph0_face_".
        char *last = std::strrchr(stem, '_');
        last[1] = 0;
        constexpr const char *nothing[3] = {"", "", ""};
        kq_tobj3d *frame0 = nullptr;
        // Frame 0 is the object that receives the others. It may be written with one, two or three
        // zeros, and the first form found is used.
        for (const char *zero : zeros)
            if (frame0 == nullptr)
                frame0 = kq_importer3d_findframe(scene, stem, nothing, zero);
        if (frame0 == nullptr)
            continue;
        kq_tstr frame0name;
        // Deleting a frame below may move the scene's objects, so frame 0 is remembered by name
        // and looked up again in each round.
        kq_str_copy(frame0name, kq_obj3d_getname(frame0));
        kq_importer3d_printshown("Building morph...");
        // Frames have to follow each other without a gap: with 1, 2 and 4 present, 4 is not
        // reached and stays an object of its own.
        for (int k = 1;; k++) {
            char number[16];
            kq_str_inttodec(number, k);
            kq_tobj3d *frame = kq_importer3d_findframe(scene, stem, pads, number);
            if (frame == nullptr)
                break;
            kq_tstr framename;
            kq_str_copy(framename, kq_obj3d_getname(frame));
            kq_importer3d_printshown(framename);
            frame0 = kq_scn3d_getnamedobj3d(scene, frame0name);
            kq_obj3d_insertmorphanimobj3d(frame0, kq_obj3d_getnbmorphanim(frame0), frame);
            const int gone = kq_scn3d_getobj3dindex(scene, frame);
            kq_scn3d_deleteobj3d(scene, gone);
            // The scan goes on with the object that took the deleted place.
            if (gone <= i)
                i--;
        }
    }
    // An object that plays morph frames does not keep quaternion keys beside them.
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, i);
        if (kq_obj3d_getnbmorphanim(s) > 0)
            kq_obj3d_freequaternanim(s);
    }
}

// ---- lights ----

void kq_importer3d_explode(kq_timporter3d *record, kq_tscn3d *scene, int optimize)
{
    // Walks from the last object down, so that objects added or removed by an explosion do not
    // shift those still to come. The scene can be shorter than the record once morph frames were
    // taken out, hence the second test.
    for (int i = kq_xarray_getnbcell(record->object) - 1; i >= 0; i--) {
        const auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, i);
        if (o->explode != 0 && i < kq_scn3d_getnbobj3d(scene))
            kq_scn3d_explodeobj3d(scene, i, static_cast<float>(o->explode), optimize);
    }
}

void kq_importer3d_lightprepare(kq_timporter3d *record, kq_tscn3d *scene)
{
    // Brings the scene into a fixed state before light is computed: the three animation counts at
    // 0 and the camera at the origin. The transform comes last, and lightobjects reads the
    // transformed positions, so this has to run before it.
    kq_scn3d_addambient(scene, record->ambientred, record->ambientgreen, record->ambientblue);
    kq_scn3d_setcameracount(scene, 0);
    kq_scn3d_setquaterncount(scene, 0);
    kq_scn3d_setmorphcount(scene, 0);
    kq_scn3d_setcamera(scene, 0, 0, 0, 0, 0, 0);
    kq_scn3d_transform3d(scene);
}

void kq_importer3d_lightobjects(kq_timporter3d *record, kq_tscn3d *scene)
{
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, i);
        if (!kq_importer3d_islight(s))
            continue;
        kq_tstr line;
        kq_str_copy(line, "Adding omni: ");
        kq_str_append(line, kq_obj3d_getname(s));
        kq_importer3d_print(line);
        const float radius = kq_obj3d_getsphere(s);
        // Spheres not larger than twice the welding size give no light. With a welding size of
        // 0.25 the radius has to be above 0.5. The size in force is the engine's, which the
        // conversion sets well before this.
        if (!(radius > 2.0f * kq_eng3d_getweldingsize()))
            continue;
        int a = 0, r = 0, g = 0, b = 0;
        // A light's colour is read back from its first face, where the conversion put it when it
        // made the sphere.
        kq_obj3d_getfacecolor(s, 0, 0, &a, &r, &g, &b);
        float x = 0, y = 0, z = 0, cx = 0, cy = 0, cz = 0;
        kq_obj3d_getposdst(s, &x, &y, &z);
        kq_obj3d_getsphereposdst(s, &cx, &cy, &cz);
        // Level 0 has no placed lights: each one just raises the ambient light. Ray tracing needs
        // level 2 as well as its option, and the remaining cases add a plain omni light. The
        // sphere's centre is added to the position because it need not lie on the pivot.
        if (record->optimizationlevel == 0)
            kq_scn3d_addambient(scene, r, g, b);
        else if (record->optimizationlevel == 2 && record->lightraytracing != 0)
            kq_scn3d_addomniraytrace(scene, r, g, b, x + cx, y + cy, z + cz, radius);
        else
            kq_scn3d_addomni(scene, r, g, b, x + cx, y + cy, z + cz, radius);
    }
}

int kq_importer3d_countfaces(kq_tscn3d *scene)
{
    int n = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        n += kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(scene, i));
    return n;
}

void kq_importer3d_renderlights(kq_timporter3d *record, kq_tscn3d *scene)
{
    const int level = record->optimizationlevel;
    kq_importer3d_printshown("Rendering lights...");
    kq_importer3d_lightprepare(record, scene);
    kq_importer3d_lightobjects(record, scene);
    if (record->smoothlight != 0 && level != 0)
        kq_scn3d_smoothlight(scene);
    // Runs on top of the direct light added above. The attenuation is counted in 1/256, and the
    // last argument is turned round: it is 0 when the fast variant is wanted.
    if (record->lightradiosity != 0 && level == 2)
        kq_scn3d_addradiosity(scene, record->radiosityiteration, static_cast<float>(record->radiosityradius),
                              static_cast<float>(record->radiosityattenuation) / 256.0f,
                              record->fastradiosity != 0 ? 0 : 1);
    if (record->lightmap != 0 && level == 2)
        kq_scn3d_addlightmap(scene);
    // Comes after the light steps because it changes the faces. The counts before and after serve
    // the message only.
    if (record->ngonify != 0 && level == 2) {
        const int before = kq_importer3d_countfaces(scene);
        kq_scn3d_ngonify(scene, -1, record->ngonify == 2 ? 1 : 0);
        const int after = kq_importer3d_countfaces(scene);
        kq_tstr line;
        kq_str_copy(line, "Total faces: ");
        kq_str_appenddec(line, after);
        kq_str_append(line, " / ");
        kq_str_appenddec(line, before);
        kq_importer3d_printshown(line);
    }
}

// Face maps and flat light: the object's own flag, then once more when a
// face's material has it.
template <int32_t kq_timporter3dobject::*F, int32_t kq_timporter3dmaterial::*M, typename A>
void kq_importer3d_perobject(kq_timporter3d *record, kq_tscn3d *scene, A apply)
{
    // Pairs record and scene by index and stops at the shorter of the two, since objects may have
    // left the scene by now. The break limits the materials to one call, however many faces have
    // the flag.
    for (int i = 0; i < kq_xarray_getnbcell(record->object) && i < kq_scn3d_getnbobj3d(scene); i++) {
        const auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, i);
        kq_tobj3d *s = kq_scn3d_getindexedobj3d(scene, i);
        if (o->*F != 0)
            apply(s);
        for (int k = 0; k < kq_xarray_getnbcell(o->face); k++) {
            const kq_timporter3dmaterial *m =
                kq_importer3d_facematerial(record, kq_importer3d_cell<kq_timporter3dface>(o->face, k));
            if (m != nullptr && m->*M != 0) {
                apply(s);
                break;
            }
        }
    }
}

// ---- levels of detail ----

int kq_importer3d_lodcopy(kq_timporter3d *record, kq_tscn3d *scene, int source, const char *name,
                          const char *suffix, int nbface, float tolerance, int zmin, int zmax)
{
    // The copy is added at the end, so its index is the new count less one. It is reduced as
    // triangles first and joined into larger faces after that, and its light is smoothed again
    // because the reduction changed its points.
    kq_scn3d_copyobj3d(scene, source);
    const int index = kq_scn3d_getnbobj3d(scene) - 1;
    kq_tstr copyname;
    kq_str_copy(copyname, name);
    kq_str_append(copyname, suffix);
    kq_obj3d_setname(kq_scn3d_getindexedobj3d(scene, index), copyname);
    kq_scn3d_trianglify(scene, index);
    kq_scn3d_optimizeobj3dface(scene, index, nbface, tolerance);
    kq_obj3d_smoothlight(scene, kq_scn3d_getindexedobj3d(scene, index));
    if (record->ngonify == 1 || record->ngonify == 2)
        kq_scn3d_ngonify(scene, index, record->ngonify == 2 ? 1 : 0);
    kq_tobj3d *copy = kq_scn3d_getindexedobj3d(scene, index);
    kq_obj3d_setzlimitmin(copy, zmin);
    kq_obj3d_setzlimitmax(copy, zmax);
    return index;
}

void kq_importer3d_lods(kq_timporter3d *record, kq_tscn3d *scene)
{
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *a = kq_scn3d_getindexedobj3d(scene, i);
        // The near limit of the object doubles as the distance of the first switch, so an object
        // without one gets no copies even if the flag is set.
        const int zmin = kq_obj3d_getzlimitmin(a);
        if (kq_obj3d_getlod(a) == 0 || zmin == 0)
            continue;
        const int zmax = kq_obj3d_getzlimitmax(a);
        const int nbface = kq_obj3d_getnbface(a);
        // Cleared before copying so that the copies do not carry the flag; the loop reaches them
        // later and would otherwise make copies of copies.
        kq_obj3d_setlod(a, 0);
        kq_tstr name;
        kq_str_copy(name, kq_obj3d_getname(a));
        // With a limit of 1000, a far limit of 8000 and 400 faces, the first copy has 200 faces
        // for 1000 to 2000 and the second, made from the first, has 100 for 2000 to 8000. The
        // original is then limited to 0 to 1000.
        const int lod1 = kq_importer3d_lodcopy(record, scene, i, name, "_lod1", nbface >> 1, 1.0f, zmin, 2 * zmin);
        kq_importer3d_lodcopy(record, scene, lod1, name, "_lod2", nbface >> 2, 2.0f, 2 * zmin, zmax);
        // The copies were added to the scene in the meantime, so the object is fetched again
        // before its limits are set.
        a = kq_scn3d_getindexedobj3d(scene, i);
        kq_obj3d_setzlimitmin(a, 0);
        kq_obj3d_setzlimitmax(a, zmin);
    }
}

// ---- targets ----

// A path that came from file content may only lead below the directory
// the import runs in; one set by code or a script is the caller's word.
bool kq_importer3d_targetallowed(const char *path, int32_t content)
{
    if (content == 0 || kq_str_issafepath(path))
        return true;
    kq_winbox_printcolorconsol("kq_importer3d_convert() warning: target path refused.", kq_winbox_warningcolor);
    return false;
}

void kq_importer3d_savetargets(kq_timporter3d *record, kq_tscn3d *scene)
{
    // The two targets are checked and saved independently: refusing one does not stop the other.
    if (record->targetfile[0] != 0 && kq_importer3d_targetallowed(record->targetfile, record->targetfilecontent)) {
        kq_importer3d_print("Saving target scene...");
        kq_importer3d_printshown(record->targetfile);
        kq_scn3d_save(scene, record->targetfile);
    }
    if (record->targetworld3dfile[0] != 0 &&
        kq_importer3d_targetallowed(record->targetworld3dfile, record->targetworld3dfilecontent)) {
        kq_importer3d_print("Saving target world3d...");
        kq_importer3d_printshown(record->targetworld3dfile);
        // The world is built from a copy, because the scene itself goes back to the caller of the
        // conversion and must outlive the world freed here.
        if (kq_tworld3d *world = kq_world3d_build(kq_scn3d_getname(scene), kq_scn3d_copy(scene))) {
            kq_world3d_save(world, record->targetworld3dfile, nullptr);
            kq_world3d_free(world);
        }
    }
}

} // namespace

kq_tscn3d *kq_importer3d_convert(kq_timporter3d *record)
{
    if (record == nullptr)
        return nullptr;
    // The level steers the rest: 0 leaves out the costly steps such as welding and the octree, and
    // 2 allows the full set. The record itself is changed along the way, since skinned geometry
    // moves into the bones and bitmaps are handed to the scene.
    const int level = record->optimizationlevel;
    // The level the scene passes read from the options.
    kq_tstr text;
    kq_str_inttodec(text, level);
    kq_importer3d_setsystemkey("importer_optimizationlevel", text);
    kq_tquatern *scratch = kq_math_quaternnew();
    // The scene; a record without materials gets a placeholder.
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_setname(scene, record->scenename);
    // Faces that found no material refer to index 0, so there has to be a cell at that index. The
    // placeholder goes into the record itself and is still there after the conversion.
    if (kq_xarray_getnbcell(record->material) == 0) {
        kq_importer3d_materialinsert(record, "Nullmaterial");
        kq_importer3d_materialinsertchannel(record, nullptr, "", "gm_nullmaterial", 255, 255, 255, 255);
    }
    constexpr const char *compressions[] = {"rgb", "paletted", "kqtc"};
    if (record->texturecompression >= 0 && record->texturecompression < 3)
        kq_importer3d_setsystemkey("importer_texturecompression", compressions[record->texturecompression]);
    for (int i = 0; i < kq_xarray_getnbcell(record->camera); i++) {
        const auto *c = kq_importer3d_cell<kq_timporter3dcamera>(record->camera, i);
        kq_scn3d_insertcameraanimangle(scene, kq_scn3d_getnbcameraanim(scene), c->posx, c->posy, c->posz,
                                       static_cast<int>(c->angle[0]), static_cast<int>(c->angle[1]),
                                       static_cast<int>(c->angle[2]));
    }
    kq_importer3d_print("");
    kq_importer3d_print("Importing materials...");
    bool failed = false;
    {
        const int n = kq_xarray_getnbcell(record->material);
        kq_timporter3dprogress progress("Importing materials...");
        for (int i = 0; i < n; i++) {
            progress.step(i, n);
            auto *m = kq_importer3d_cell<kq_timporter3dmaterial>(record->material, i);
            // Only materials named by at least one face are loaded; the mark was set when the face
            // was inserted.
            if (m->used == 0)
                continue;
            // The conversion stands before the "or", so it runs for each channel even after an
            // earlier one failed. The other way round, one missing texture would stop the loading
            // of those after it.
            for (int c = 0; c < kq_importer3d_nbchannel; c++)
                failed = !kq_importer3d_convertchannel(scene, m, c) || failed;
        }
    }
    const int nbobject = kq_xarray_getnbcell(record->object);
    kq_importer3d_print("Cleaning empty objects...");
    {
        kq_timporter3dprogress progress("Cleaning empty objects...");
        // Done before skinning, so that the faces of an object marked empty are not moved into its
        // bones.
        for (int i = 0; i < nbobject; i++) {
            progress.step(i, nbobject);
            auto *o = kq_importer3d_cell<kq_timporter3dobject>(record->object, i);
            if (o->empty != 0)
                kq_importer3d_cleargeometry(o);
        }
    }
    kq_importer3d_print("Processing skining...");
    kq_importer3d_skin(record);
    kq_importer3d_print("Importing objects...");
    {
        kq_timporter3dprogress progress("Importing objects...");
        for (int i = 0; i < nbobject; i++) {
            progress.step(i, nbobject);
            kq_importer3d_convertobject(record, scene, kq_importer3d_cell<kq_timporter3dobject>(record->object, i));
        }
        // Closed by hand to show the name of the next step; the destructor then finds the window
        // closed.
        progress.close("Applying object parameters...");
    }
    // Needs the scene objects in the record's order with nothing before them, so it runs before
    // lights and merged scenes are added.
    kq_importer3d_objectparameters(record, scene, scratch);
    kq_math_quaternfree(scratch);
    kq_importer3d_print("Importing lights...");
    {
        const int n = kq_xarray_getnbcell(record->light);
        kq_timporter3dprogress progress("Importing lights...");
        for (int i = 0; i < n; i++) {
            progress.step(i, n);
            const auto *l = kq_importer3d_cell<kq_timporter3dlight>(record->light, i);
            kq_tstr name;
            kq_str_copy(name, "light_");
            kq_str_append(name, l->name);
            // A light is an ordinary hidden sphere whose size is the intensity. That way it can be
            // scaled and transformed with the scene, and lightobjects reads position, size and
            // colour back from it.
            kq_scn3d_createsphere(scene, name, l->posx, l->posy, l->posz, l->intensity, 4, 0, 2, 0, l->red,
                                  l->green, l->blue);
            kq_obj3d_hide(kq_scn3d_getnamedobj3d(scene, name));
        }
    }
    if (record->hierarchisedanimation != 0) {
        kq_importer3d_printshown("Unhierarchy animation...");
        kq_scn3d_unhierarchyquatern(scene);
    }
    kq_importer3d_print("Merging scenes...");
    {
        const int n = kq_xarray_getnbcell(record->mergescene);
        kq_timporter3dprogress progress("Merging scenes...");
        for (int i = 0; i < n; i++) {
            progress.step(i, n);
            kq_tscn3d *merged = *kq_importer3d_cell<kq_tscn3d *>(record->mergescene, i);
            kq_importer3d_print(kq_scn3d_getname(merged));
            // Merged after the record's own objects, so that their indexes stay the same. The
            // merged scene still belongs to the record.
            kq_scn3d_mergescn3d(scene, merged);
        }
    }
    // Set before welding and lighting, which both depend on it. The record counts in 1/256, so 256
    // is one unit.
    kq_eng3d_setweldingsize(static_cast<float>(record->weldingsize) / 256.0f);
    // Comes after the merge and so scales lights and merged scenes too. 256 is the original size
    // and skips the step; 128 gives a factor of 0.5.
    if (record->scale != 256) {
        kq_importer3d_printshown("Scaling...");
        const float s = static_cast<float>(record->scale) / 256.0f;
        kq_scn3d_scale(scene, s, s, s);
    }
    if (kq_scn3d_getnbobj3d(scene) > 0)
        kq_importer3d_morph(scene);
    if (record->lighttesselate == 0 && level != 2)
        kq_importer3d_explode(record, scene, 0);
    if (record->snap != 0 && level == 2) {
        kq_importer3d_printshown("Snapping...");
        kq_scn3d_snap(scene);
    }
    // Ngonify joins neighbouring faces and so needs shared points, which is why it asks for
    // welding even if that option is off.
    if ((record->welding != 0 || record->ngonify != 0) && level != 0) {
        kq_importer3d_printshown("Welding...");
        kq_scn3d_weld(scene);
    }
    kq_importer3d_perobject<&kq_timporter3dobject::facemap, &kq_timporter3dmaterial::facemap>(
        record, scene, [](kq_tobj3d *s) { kq_obj3d_facemap(s, -1); });
    kq_importer3d_printshown("Checking...");
    kq_scn3d_rebuildnormal(scene);
    kq_scn3d_check(scene);
    if (record->lighttesselate != 0 && level == 2) {
        // Each pass lights the scene, lets that light decide where faces are split, and clears it
        // again. The second pass refines the faces made by the first, and the final lighting below
        // starts without leftovers.
        for (int pass = 0; pass < 2; pass++) {
            kq_importer3d_printshown("Light tesselation pass...");
            kq_importer3d_lightprepare(record, scene);
            kq_importer3d_lightobjects(record, scene);
            kq_scn3d_lighttesselate(scene, record->lighttesselate);
            kq_scn3d_clearlight(scene);
        }
        kq_importer3d_explode(record, scene, 1);
        kq_importer3d_printshown("Welding...");
        kq_scn3d_weld(scene);
    }
    kq_importer3d_renderlights(record, scene);
    // Follows the rendering because it works on light that is already there. It still pairs record
    // and scene by index, so it has to come before the sorting.
    kq_importer3d_perobject<&kq_timporter3dobject::flatlight, &kq_timporter3dmaterial::flatlight>(
        record, scene, [](kq_tobj3d *s) { kq_obj3d_flatlight(s); });
    // Made after the lighting, so the copies take over the finished light of their original.
    kq_importer3d_lods(record, scene);
    kq_scn3d_check(scene);
    if (record->octree != 0 && level != 0) {
        kq_importer3d_print("Creating octree...");
        kq_scn3d_insertoctree(scene);
    }
    if (record->releaselight != 0) {
        kq_importer3d_printshown("Removing lights...");
        // Removed only now, since the lighting above needed the spheres. After a deletion the next
        // object has the same index, so the index moves on only when nothing was removed.
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene);) {
            if (kq_importer3d_islight(kq_scn3d_getindexedobj3d(scene, i)))
                kq_scn3d_deleteobj3d(scene, i);
            else
                i++;
        }
    }
    if (record->releasefirstframe != 0)
        kq_scn3d_deleteanim(scene, 0, 1);
    kq_scn3d_setcameraspeed(scene, static_cast<uint32_t>(record->cameraspeed));
    kq_scn3d_setquaternspeed(scene, static_cast<uint32_t>(record->quaternspeed));
    kq_scn3d_setmorphspeed(scene, static_cast<uint32_t>(record->morphspeed));
    kq_importer3d_printshown("Checking...");
    kq_scn3d_rebuildnormal(scene);
    kq_scn3d_purgematerial3d(scene);
    kq_scn3d_check(scene);
    // Sorting breaks the match between record and scene indexes, so nothing that relies on it may
    // follow.
    kq_scn3d_sortobj3d(scene);
    // Level 0 saves unpacked, level 1 uses the fixed level 2 and the others use the record's own.
    // It is set before the targets are written and stays in force afterwards.
    kq_sys_setpack(level == 0 ? 0 : (level == 1 ? 2 : record->crunch));
    kq_importer3d_savetargets(record, scene);
    // Missing textures do not stop the import: the scene is complete apart from them and is
    // returned all the same. The console is opened so that the messages can be read first.
    if (failed) {
        kq_importer3d_printred("Errors detected, check message log then press close to continue...");
        kq_winbox_consol(-1, -1);
    }
    // The scene is not kept in the record, so it belongs to the caller from here on.
    return scene;
}
