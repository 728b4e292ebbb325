// The scene-assembly record, its inserts and its option field.
#include "kq_importer3d.h"

#include <cstring>
#include <iterator>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_winboxfield.h"
#include "kq_winboxselect.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

int kq_importer3d_clampbyte(int c)
{
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

template <typename T> T *kq_importer3d_last(kq_txarray *cells)
{
    return static_cast<T *>(kq_xarray_getcellend(cells, 0));
}

kq_timporter3dmaterial *kq_importer3d_currentmaterial(kq_timporter3d *record)
{
    return record != nullptr ? kq_importer3d_last<kq_timporter3dmaterial>(record->material) : nullptr;
}

kq_timporter3dobject *kq_importer3d_currentobject(kq_timporter3d *record)
{
    return record != nullptr ? kq_importer3d_last<kq_timporter3dobject>(record->object) : nullptr;
}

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

template <size_t N> void kq_importer3d_readints(kq_timporter3d *record, kq_tfield *field,
                                                const kq_timporter3dintkey (&keys)[N])
{
    for (const kq_timporter3dintkey &k : keys)
        record->*k.option = kq_field_getnamedkeyint(field, k.name, -1);
}

// The centre word: 1 for xyz, 2 for y, 3 for pivot, 0 for anything else.
constexpr const char *kq_importer3d_centerwords[] = {"no", "xyz", "y", "pivot"};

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

template <int32_t kq_timporter3d::*F> kq_timporter3d *kq_importer3d_setoption(kq_timporter3d *record, int value)
{
    if (record != nullptr)
        record->*F = value;
    return record;
}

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

void kq_importer3d_freeobject(kq_timporter3dobject *o)
{
    for (int i = 0; i < kq_xarray_getnbcell(o->face); i++) {
        auto *f = static_cast<kq_timporter3dface *>(kq_xarray_getcell(o->face, i, 0));
        for (int c = 0; c < kq_importer3d_nbchannel; c++) {
            kq_mem_dealloc(f->rendername[c]);
            kq_mem_dealloc(f->texturename[c]);
        }
    }
    kq_xarray_free(o->face);
    for (int i = 0; i < kq_xarray_getnbcell(o->vertex); i++)
        kq_xarray_free(static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, i, 0))->weight);
    kq_xarray_free(o->vertex);
    kq_xarray_free(o->key);
}

// ---- inserts ----

void kq_importer3d_resolvematerial(kq_timporter3d *record, kq_timporter3dface *face, const char *name)
{
    face->material = 0;
    face->smoothinggroup = 1;
    for (int i = 0; i < kq_xarray_getnbcell(record->material); i++) {
        auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(record->material, i, 0));
        if (name != nullptr && kq_str_cmpcase(m->name, name) == 0) {
            face->material = i;
            m->used = 1;
            return;
        }
    }
}

void kq_importer3d_addweight(kq_timporter3dvertex *vertex, int weight, const char *bone)
{
    if (vertex->weight == nullptr)
        vertex->weight = kq_xarray_newarray(sizeof(kq_timporter3dweight));
    auto *w = static_cast<kq_timporter3dweight *>(kq_xarray_insertcellend(vertex->weight));
    if (w == nullptr)
        return;
    int n = 0;
    for (; bone != nullptr && n < kq_importer3d_bonenamesize - 1 && bone[n] != 0; n++)
        w->bonename[n] = bone[n];
    w->bonename[n] = 0;
    w->boneindex = -1;
    w->weight = weight;
}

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
    cell->alpha[channel] = kq_importer3d_clampbyte(a);
    cell->red[channel] = kq_importer3d_clampbyte(r);
    cell->green[channel] = kq_importer3d_clampbyte(g);
    cell->blue[channel] = kq_importer3d_clampbyte(b);
}

// ---- option field ----

enum kq_eimporter3dkey { kq_importer3dkey_int, kq_importer3dkey_text, kq_importer3dkey_center, kq_importer3dkey_ambient };

struct kq_timporter3dscenekey {
    const char *name;
    const char *control;
    kq_eimporter3dkey kind;
    int32_t kq_timporter3d::*option; // an int, or the mark of a text
    kq_tstr kq_timporter3d::*text = nullptr;
};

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
static_assert(std::size(kq_importer3d_scenekeys) == 22);

// The flag keys of a material or an object after its channel keys.
template <typename C> struct kq_timporter3dflagkey {
    const char *name;
    const char *control;
    int32_t C::*flag; // null: the parent name
};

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
        if (std::strlen(value) < held || std::strncmp(text, value, held) != 0)
            kq_str_copy(text, value);
        return true;
    }
    kq_field_insertkey(field, name, text, control);
    return false;
}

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
    for (const kq_timporter3dflagkey<C> &k : keys) {
        if (k.flag == nullptr)
            kq_importer3d_synctext(sub, k.name, cell->parentname, k.control);
        else
            kq_importer3d_syncint(sub, k.name, &(cell->*k.flag), k.control);
    }
}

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
    kq_tfield *options = kq_sys_getfield();
    kq_importer3d_readints(r, options, kq_importer3d_newints);
    const char *center = kq_field_getnamedkeyvalue(options, "importer_center");
    if (center != nullptr)
        kq_importer3d_setcenter(r, center);
    constexpr const char *compressions[] = {"rgb", "paletted", "kqtc"};
    const char *compression = kq_field_getnamedkeyvalue(options, "importer_texturecompression");
    for (int i = 0; i < 3; i++)
        if (compression != nullptr && kq_str_cmpcase(compression, compressions[i]) == 0)
            r->texturecompression = i;
    kq_importer3d_readints(r, options, kq_importer3d_newspeeds);
    r->ambientred = kq_field_getnamedkeyint(options, "importer_ambientlight", 1);
    r->ambientgreen = kq_field_getnamedkeyint(options, "importer_ambientlight", 2);
    r->ambientblue = kq_field_getnamedkeyint(options, "importer_ambientlight", 3);
    kq_importer3d_readints(r, options, kq_importer3d_newlights);
    r->crunch = kq_sys_getpack();
    return r;
}

int kq_importer3d_free(kq_timporter3d *record)
{
    if (record == nullptr)
        return 0;
    if (kq_parentclass_release(&record->parent) >= 0)
        return 0;
    for (int i = 0; i < kq_xarray_getnbcell(record->object); i++)
        kq_importer3d_freeobject(static_cast<kq_timporter3dobject *>(kq_xarray_getcell(record->object, i, 0)));
    for (int i = 0; i < kq_xarray_getnbcell(record->mergescene); i++)
        kq_scn3d_free(*static_cast<kq_tscn3d **>(kq_xarray_getcell(record->mergescene, i, 0)));
    kq_xarray_free(record->mergescene);
    kq_xarray_free(record->material);
    kq_xarray_free(record->object);
    kq_xarray_free(record->light);
    kq_xarray_free(record->camera);
    if (record->field != nullptr)
        kq_field_free(record->field);
    kq_parentclass_notify(&record->parent);
    kq_mem_dealloc(record);
    return -1;
}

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

kq_timporter3d *kq_importer3d_usefield(kq_timporter3d *record, int flag)
{
    return kq_importer3d_setoption<&kq_timporter3d::usefield>(record, flag);
}

kq_tfield *kq_importer3d_getfield(kq_timporter3d *record)
{
    return record != nullptr ? record->field : nullptr;
}

void kq_importer3d_scenesetname(kq_timporter3d *record, const char *name, const char *source)
{
    if (record == nullptr)
        return;
    kq_str_copy(record->scenename, name);
    if (record->usefield == 0 || source == nullptr || source[0] == 0)
        return;
    kq_importer3d_getfieldfilename(record->fieldfilename, source);
    kq_tfield *loaded = kq_field_load(record->fieldfilename);
    if (record->field != nullptr)
        kq_field_free(record->field);
    record->field = loaded;
}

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
kq_timporter3d *kq_importer3d_scenesetsnap(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::snap>(r, v); }
kq_timporter3d *kq_importer3d_scenesetwelding(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::welding>(r, v); }
kq_timporter3d *kq_importer3d_scenesetngonify(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::ngonify>(r, v); }
kq_timporter3d *kq_importer3d_scenesetoctree(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::octree>(r, v); }
kq_timporter3d *kq_importer3d_scenesetweldingsize(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::weldingsize>(r, v); }
kq_timporter3d *kq_importer3d_scenesetxyzcenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::xyzcenter>(r, v); }
kq_timporter3d *kq_importer3d_scenesetycenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::ycenter>(r, v); }
kq_timporter3d *kq_importer3d_scenesetpivotcenter(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::pivotcenter>(r, v); }
kq_timporter3d *kq_importer3d_scenesettexturecompression(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::texturecompression>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlightraytracing(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightraytracing>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlightradiosity(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightradiosity>(r, v); }
kq_timporter3d *kq_importer3d_scenesetfastradiosity(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::fastradiosity>(r, v); }
kq_timporter3d *kq_importer3d_scenesetradiosityiteration(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityiteration>(r, v); }
kq_timporter3d *kq_importer3d_scenesetradiosityradius(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityradius>(r, v); }
kq_timporter3d *kq_importer3d_scenesetradiosityattenuation(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::radiosityattenuation>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlightmap(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lightmap>(r, v); }
kq_timporter3d *kq_importer3d_scenesetlighttesselate(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::lighttesselate>(r, v); }
kq_timporter3d *kq_importer3d_scenesetscale(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::scale>(r, v); }
kq_timporter3d *kq_importer3d_scenesetcameraspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::cameraspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetquaternspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::quaternspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetmorphspeed(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::morphspeed>(r, v); }
kq_timporter3d *kq_importer3d_scenesetreleaselight(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::releaselight>(r, v); }
kq_timporter3d *kq_importer3d_scenesetsmoothlight(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::smoothlight>(r, v); }
kq_timporter3d *kq_importer3d_scenesetforcenormal(kq_timporter3d *r, int v) { return kq_importer3d_setoption<&kq_timporter3d::forcenormal>(r, v); }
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
    if (record == nullptr)
        return;
    auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_insertcellend(record->material));
    if (m == nullptr)
        return;
    kq_str_copy(m->name, name);
    m->effectchannel = 3;
    m->smoothinggroup = 1;
    m->mipmap = 1;
    m->filtering = 1;
    m->compression = 1;
}

void kq_importer3d_materialinsertchannel(kq_timporter3d *record, kq_tbitmap *bitmap, const char *texture,
                                         const char *render, int alpha, int red, int green, int blue)
{
    kq_timporter3dmaterial *m = kq_importer3d_currentmaterial(record);
    if (m == nullptr || m->nbchannel >= kq_importer3d_nbchannel)
        return;
    const int n = m->nbchannel;
    m->bitmap[n] = bitmap;
    kq_str_copy(m->texturename[n], texture);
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
void kq_importer3d_materialsetobjdynamic(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::objdynamic>(r, v); }
void kq_importer3d_materialsetzlimitmin(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::zlimitmin>(r, v); }
void kq_importer3d_materialsetzlimitmax(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::zlimitmax>(r, v); }
void kq_importer3d_materialsettwosided(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::twosided>(r, v); }
void kq_importer3d_materialseteffectchannel(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::effectchannel>(r, v); }
void kq_importer3d_materialsetsmoothinggroup(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::smoothinggroup>(r, v); }
void kq_importer3d_materialsetsmoothlight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::smoothlight>(r, v); }
void kq_importer3d_materialsetsimplelight(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::simplelight>(r, v); }
void kq_importer3d_materialsetsprite(kq_timporter3d *r, int v) { kq_importer3d_setmaterial<&kq_timporter3dmaterial::sprite>(r, v); }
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
void kq_importer3d_materialsetanimtexture(kq_timporter3d *r, int s, int x, int y) { kq_importer3d_setanimation<&kq_timporter3dmaterial::animtexture>(r, s, x, y); }
// clang-format on

// ---- objects ----

void kq_importer3d_objinsert(kq_timporter3d *record, const char *name, float x, float y, float z)
{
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
void kq_importer3d_objsetempty(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::empty>(r, v); }
void kq_importer3d_objsethidden(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::hidden>(r, v); }
void kq_importer3d_objsetlod(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::lod>(r, v); }
void kq_importer3d_objsetdynamic(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::dynamic>(r, v); }
void kq_importer3d_objsetzlimitmin(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::zlimitmin>(r, v); }
void kq_importer3d_objsetzlimitmax(kq_timporter3d *r, int v) { kq_importer3d_setobject<&kq_timporter3dobject::zlimitmax>(r, v); }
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
    kq_importer3d_insertkey(record, kq_tquatern{x, y, z, qx, qy, qz, qw});
}

void kq_importer3d_objinsertanimangle(kq_timporter3d *record, float x, float y, float z, int angx, int angy,
                                      int angz)
{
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
    f->rendername[n] = kq_importer3d_strdup(text);
    if (texture != nullptr && texture[0] != 0) {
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
void kq_importer3d_facesetsmoothinggroup(kq_timporter3d *r, int v) { kq_importer3d_setface<&kq_timporter3dface::smoothinggroup>(r, v); }
// clang-format on

// ---- lights, cameras, merged scenes ----

void kq_importer3d_lightinsert(kq_timporter3d *record, const char *name, float x, float y, float z,
                               float intensity, int red, int green, int blue)
{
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
    int elevation = 0, heading = 0;
    kq_math_vectortoangle(x, y, z, targetx, targety, targetz, &elevation, &heading);
    kq_importer3d_sceneinsertcameraangle(record, x, y, z, elevation, heading, roll);
}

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
    if (record == nullptr)
        return;
    if (record->field == nullptr)
        record->field = kq_field_new();
    kq_tfield *field = record->field;
    kq_importer3d_synctext(field, "scene", record->scenename, "");
    kq_importer3d_syncscene(record, kq_importer3d_subfield(field, "scene", record->scenename));
    kq_tfield *materials = kq_importer3d_subfield(field, "materials", "field>");
    for (int i = 0; i < kq_xarray_getnbcell(record->material); i++) {
        auto *m = static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(record->material, i, 0));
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
    if (record->field == nullptr)
        kq_importer3d_updatefield(record);
    constexpr const char *entries[] = {"Edit field", "Update field", "Rebuild field", "Quit and import"};
    for (bool more = true; more;) {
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
            kq_importer3d_insertfield(record, kq_field_new());
            kq_importer3d_updatefield(record);
            break;
        default:
            more = false;
            break;
        }
    }
    kq_importer3d_updatefield(record);
    if (record->fieldfilename[0] != 0)
        kq_field_save(record->field, record->fieldfilename);
}

void kq_importer3d_insertfield(kq_timporter3d *record, kq_tfield *field)
{
    // The record's own field again would be released and kept dangling.
    if (record == nullptr || field == record->field)
        return;
    if (record->field != nullptr)
        kq_field_free(record->field);
    record->field = field;
}

kq_tbitmap *kq_importer3d_loadbitmap(const char *path)
{
    if (path == nullptr)
        return nullptr;
    kq_tbitmap *bitmap = kq_bitmap_loadall(path);
    if (bitmap != nullptr)
        return bitmap;
    kq_tstr bare;
    kq_importer3d_getbarefilename(bare, path);
    return bare[0] != 0 ? kq_bitmap_loadall(bare) : nullptr;
}

void kq_importer3d_getbarefilename(char *out, const char *path)
{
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
    kq_tstr base;
    kq_str_getfiledirectory(out, source);
    kq_str_getfilename(base, source);
    kq_str_append(out, base);
    kq_str_append(out, ".fld");
}
