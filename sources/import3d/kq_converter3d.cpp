// The converter front end: the IXO import script, the Wavefront OBJ and
// OFF readers, and the IXO, OBJ and 3D Studio ASCII writers.
#include "kq_converter3d.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_converter3d_bind.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_material3d.h"
#include "kq_memsecure.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_version.h"
#include "kq_winboxprogress.h"
#include "kq_xarray.h"
#include "kq_zovfileline.h"
#include "kq_zovline.h"

namespace {

// Moves 3D models between text files and the engine: readers fill an importer record that
// convertrecord turns into a scene and frees, and writers build the whole text in memory before
// savetext stores it. An IXO file is a script whose statements call the importer directly. The OBJ
// and OFF readers first collect their data, then ask getrecord for a record, which an IXO script
// lying beside the model may already have set up. Polygons are cut into triangle fans in both
// directions. The table at the end maps a file extension to its reader and writer.
constexpr int kq_converter3d_linesize = 512;
// Above this size the progress products would leave 32 bits.
constexpr int kq_converter3d_progressshiftsize = 8388607;

// ---- small text helpers ----

// The last path component up to its first dot.
std::string modelname(const char *path)
{
    // For "C:\models\car.v2.obj" the start moves past the colon and both backslashes, and the cut
    // at the first dot leaves "car".
    const char *p = path;
    for (const char *q = path; *q != 0; q++)
        if (*q == '/' || *q == '\\' || *q == ':')
            p = q + 1;
    std::string name(p);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string dec(int v)
{
    char s[kq_str_size];
    kq_str_inttodec(s, v);
    return s;
}

std::string flt(float v)
{
    char s[kq_str_size];
    kq_str_floattodec(s, v);
    return s;
}

// A text argument in double quotes; a quote inside is doubled, which the
// field reader takes back as one.
std::string quoted(const char *text)
{
    std::string s = "\"";
    // A null text gives a pair of quotes with nothing between them; a"b comes out as "a""b".
    for (const char *p = text != nullptr ? text : ""; *p != 0; p++) {
        s += *p;
        if (*p == '"')
            s += '"';
    }
    return s + "\"";
}

// The whole text through a temporary file: the old file stays when any
// write fails.
void savetext(const std::string &text, const char *path, const char *function)
{
    char temporary[kq_str_size] = {};
    int handle = -1;
    kq_file_opensave(path, &handle, temporary);
    bool ok = handle >= 0;
    // An empty text skips the write, which leaves ok as the open set it, and the file is still
    // closed and stored below.
    if (ok && !text.empty())
        ok = kq_file_write(handle, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
    // The close runs even after a short write, so the handle is not left open, and a failing close
    // counts as a failed save too.
    if (handle >= 0 && kq_file_closesave(handle, path, temporary) != 0)
        ok = false;
    if (!ok)
        kq_winbox_printconsol((std::string(function) + "() warning: cannot write " + path + ".").c_str());
}

// Negative numbers, missing materials, missing bitmaps and unnamed bitmaps all give "", so the
// writers can append the result without a test. The pointer belongs to the bitmap and must not be
// freed.
const char *bitmapname(kq_tscn3d *scene, int material)
{
    kq_tmaterial3d *m = material >= 0 ? kq_scn3d_getindexedmaterial3d(scene, material) : nullptr;
    kq_tbitmap *b = m != nullptr ? kq_material3d_getbitmap(m) : nullptr;
    const char *name = b != nullptr ? kq_bitmap_getname(b) : nullptr;
    return name != nullptr ? name : "";
}

// A memory copy of a file read line by line; closed and removed on leaving.
class kq_tconverter3dtext {
public:
    explicit kq_tconverter3dtext(const char *path) : name(path)
    {
        // A size of 0 or less leaves the handle at -1, so ok() answers false and the destructor
        // has nothing to close.
        size = kq_file_getsize(path);
        // A memory file already is the copy.
        if (size > 0 && kq_filememory_isinstalled(path) == 0) {
            // Remembers that this object made the memory copy, so the destructor leaves alone a
            // memory file that somebody else installed. A failed install clears the size, which
            // also stops the open below.
            installed = kq_filememory_install(path) == 1;
            if (!installed)
                size = 0;
        }
        if (size > 0)
            kq_file_open(path, &handle, 1);
    }
    ~kq_tconverter3dtext()
    {
        // The handle is closed before the memory copy it may be reading is removed.
        if (handle >= 0)
            kq_file_close(handle);
        if (installed)
            kq_filememory_uninstall(name);
    }
    kq_tconverter3dtext(const kq_tconverter3dtext &) = delete;
    kq_tconverter3dtext &operator=(const kq_tconverter3dtext &) = delete;
    bool ok() const { return handle >= 0; }
    // The comment form (";", "#", "//" and "/*" outside quotes).
    bool line(char *out) { return kq_zov_readline(handle, size, out, &position) == 0; }
    // Only carriage returns and NUL bytes dropped; read from the memory
    // copy at once rather than a byte per call.
    bool rawline(char *out)
    {
        // The buffer is looked up once, on the first call, and then kept for the life of the
        // object.
        if (buffer == nullptr) {
            void *p = nullptr;
            int n = 0;
            kq_filememory_getbuffer(name, &p, &n);
            buffer = static_cast<const char *>(p);
            // The smaller of file size and buffer size becomes the limit, so the line reader stops
            // inside the buffer.
            size = buffer != nullptr && n < size ? n : size;
        }
        return buffer != nullptr && kq_zov_readvirtualrawline(buffer, size, out, &position) == 0;
    }
    int size = 0;
    // Both line() and rawline() advance this one position, and the import's progress display reads
    // it together with size.
    int position = 0;

private:
    // Only the pointer is kept, and the destructor uses it again: the caller's path must outlive
    // this object.
    const char *name;
    int handle = -1;
    bool installed = false;
    const char *buffer = nullptr;
};

// ---- IXO reading ----

struct kq_tixoargs {
    // Arguments of the current statement by number: the keyword is field 0, so the first argument
    // is 1. All three readers go through the one field buffer, so the pointer text() returns holds
    // only until the next text(), i() or f(); a statement with two text arguments has to copy the
    // first.
    const char *line;
    char field[kq_converter3d_linesize];
    const char *text(int n)
    {
        kq_zov_getfield(field, line, n);
        return field;
    }
    int i(int n) { return kq_str_dectoint(text(n)); }
    float f(int n) { return kq_str_dectofloat(text(n)); }
};

using kq_tixoint = void (*)(kq_timporter3d *record, int value);
// Wraps a scene setter in the one signature the table needs: the int is converted to whatever the
// setter takes, and its result, if it has one, is dropped.
template <auto F> void setint(kq_timporter3d *record, int value)
{
    F(record, value);
}

// One keyword with a single integer argument and the setter it feeds.
struct kq_tixointrow {
    const char *keyword;
    kq_tixoint set;
};

// Searched from the top by whole keyword, so a second row with the same keyword would not be
// reached. The spellings are part of the file format: "scene_radiosityitreration" stands the same
// way in the lines exportixo writes, and changing it on one side would make the reader pass over
// that statement.
constexpr kq_tixointrow kq_converter3d_introws[] = {
    {"scene_optimizationlevel", setint<kq_importer3d_scenesetoptimizationlevel>},
    {"scene_snap", setint<kq_importer3d_scenesetsnap>},
    {"scene_welding", setint<kq_importer3d_scenesetwelding>},
    {"scene_ngonify", setint<kq_importer3d_scenesetngonify>},
    {"scene_octree", setint<kq_importer3d_scenesetoctree>},
    {"scene_weldingsize", setint<kq_importer3d_scenesetweldingsize>},
    {"scene_xyzcenter", setint<kq_importer3d_scenesetxyzcenter>},
    {"scene_ycenter", setint<kq_importer3d_scenesetycenter>},
    {"scene_pivotcenter", setint<kq_importer3d_scenesetpivotcenter>},
    {"scene_texturecompression", setint<kq_importer3d_scenesettexturecompression>},
    {"scene_lightraytracing", setint<kq_importer3d_scenesetlightraytracing>},
    {"scene_lightradiosity", setint<kq_importer3d_scenesetlightradiosity>},
    {"scene_fastradiosity", setint<kq_importer3d_scenesetfastradiosity>},
    {"scene_radiosityitreration", setint<kq_importer3d_scenesetradiosityiteration>},
    {"scene_radiosityradius", setint<kq_importer3d_scenesetradiosityradius>},
    {"scene_radiosityattenuation", setint<kq_importer3d_scenesetradiosityattenuation>},
    {"scene_lightmap", setint<kq_importer3d_scenesetlightmap>},
    {"scene_lighttesselate", setint<kq_importer3d_scenesetlighttesselate>},
    {"scene_scale", setint<kq_importer3d_scenesetscale>},
    {"scene_cameraspeed", setint<kq_importer3d_scenesetcameraspeed>},
    {"scene_quaternspeed", setint<kq_importer3d_scenesetquaternspeed>},
    {"scene_morphspeed", setint<kq_importer3d_scenesetmorphspeed>},
    {"scene_releaselight", setint<kq_importer3d_scenesetreleaselight>},
    {"scene_smoothlight", setint<kq_importer3d_scenesetsmoothlight>},
    {"scene_forcenormal", setint<kq_importer3d_scenesetforcenormal>},
    {"scene_preserveemptyobject", setint<kq_importer3d_scenesetpreserveemptyobject>},
    {"scene_releasefirstframe", setint<kq_importer3d_scenesetreleasefirstframe>},
    {"scene_crunch", setint<kq_importer3d_scenesetcrunch>},
    {"scene_hierarchisedanimation", setint<kq_importer3d_scenesethierarchisedanimation>},
    {"material_collisionid", kq_importer3d_materialsetcollisionid},
    {"material_hidden", kq_importer3d_materialsethidden},
    {"material_lod", kq_importer3d_materialsetlod},
    {"material_objdynamic", kq_importer3d_materialsetobjdynamic},
    {"material_zlimitmin", kq_importer3d_materialsetzlimitmin},
    {"material_zlimitmax", kq_importer3d_materialsetzlimitmax},
    {"material_twosided", kq_importer3d_materialsettwosided},
    {"material_effectchannel", kq_importer3d_materialseteffectchannel},
    {"material_smoothinggroup", kq_importer3d_materialsetsmoothinggroup},
    {"material_smoothlight", kq_importer3d_materialsetsmoothlight},
    {"material_simplelight", kq_importer3d_materialsetsimplelight},
    {"material_sprite", kq_importer3d_materialsetsprite},
    {"material_flatlight", kq_importer3d_materialsetflatlight},
    {"material_facemap", kq_importer3d_materialsetfacemap},
    {"material_cubemap", kq_importer3d_materialsetcubemap},
    {"material_spheremap", kq_importer3d_materialsetspheremap},
    {"material_forcenormal", kq_importer3d_materialsetforcenormal},
    {"material_envlight", kq_importer3d_materialsetenvlight},
    {"material_envmap", kq_importer3d_materialsetenvmap},
    {"material_refmap", kq_importer3d_materialsetrefmap},
    {"material_absmap", kq_importer3d_materialsetabsmap},
    {"material_embossbumpmap", kq_importer3d_materialsetembossbumpmap},
    {"material_mipmap", kq_importer3d_materialsetmipmap},
    {"material_filtering", kq_importer3d_materialsetfiltering},
    {"material_compression", kq_importer3d_materialsetcompression},
    {"material_dynamic", kq_importer3d_materialsetdynamic},
    {"object_collisionid", kq_importer3d_objsetcollisionid},
    {"object_empty", kq_importer3d_objsetempty},
    {"object_hidden", kq_importer3d_objsethidden},
    {"object_lod", kq_importer3d_objsetlod},
    {"object_dynamic", kq_importer3d_objsetdynamic},
    {"object_zlimitmin", kq_importer3d_objsetzlimitmin},
    {"object_zlimitmax", kq_importer3d_objsetzlimitmax},
    {"object_explode", kq_importer3d_objsetexplode},
    {"object_twosided", kq_importer3d_objsettwosided},
    {"object_effectchannel", kq_importer3d_objseteffectchannel},
    {"object_smoothlight", kq_importer3d_objsetsmoothlight},
    {"object_simplelight", kq_importer3d_objsetsimplelight},
    {"object_sprite", kq_importer3d_objsetsprite},
    {"object_flatlight", kq_importer3d_objsetflatlight},
    {"object_facemap", kq_importer3d_objsetfacemap},
    {"object_cubemap", kq_importer3d_objsetcubemap},
    {"object_spheremap", kq_importer3d_objsetspheremap},
    {"object_forcenormal", kq_importer3d_objsetforcenormal},
    {"object_envlight", kq_importer3d_objsetenvlight},
    {"object_envmap", kq_importer3d_objsetenvmap},
    {"object_refmap", kq_importer3d_objsetrefmap},
    {"object_absmap", kq_importer3d_objsetabsmap},
    {"object_embossbumpmap", kq_importer3d_objsetembossbumpmap},
    {"face_twosided", kq_importer3d_facesettwosided},
    {"face_effectchannel", kq_importer3d_faceseteffectchannel},
    {"face_smoothinggroup", kq_importer3d_facesetsmoothinggroup},
};
// 29 scene, 26 material, 23 object and 3 face rows make 81; a new row needs its group's number
// raised here.
static_assert(std::size(kq_converter3d_introws) == 29 + 26 + 23 + 3);

using kq_tixoanim = void (*)(kq_timporter3d *, int, int, int);
// Keywords with four arguments: a switch, then the three integers for the setter.
struct kq_tixoanimrow {
    const char *keyword;
    kq_tixoanim set;
};
constexpr kq_tixoanimrow kq_converter3d_animrows[] = {
    {"material_animblock", kq_importer3d_materialsetanimblock},
    {"material_animscroll", kq_importer3d_materialsetanimscroll},
    {"material_animwave", kq_importer3d_materialsetanimwave},
    {"material_animtexture", kq_importer3d_materialsetanimtexture},
};

bool is(const char *keyword, const char *name)
{
    return kq_str_cmpcase(keyword, name) == 0;
}

// One statement on the record (null before "ixo_start"); false at
// "ixo_stop".
bool statement(kq_timporter3d *&record, const char *keyword, kq_tixoargs &a, const char *path)
{
    if (is(keyword, "ixo_stop"))
        return false;
    // A second "ixo_start" keeps the record that is already being filled rather than starting
    // over.
    if (is(keyword, "ixo_start")) {
        if (record == nullptr)
            record = kq_importer3d_new();
        return true;
    }
    // Statements ahead of "ixo_start" are skipped without ending the read.
    if (record == nullptr)
        return true;
    kq_timporter3d *r = record;
    for (const kq_tixointrow &row : kq_converter3d_introws)
        if (is(keyword, row.keyword)) {
            row.set(r, a.i(1));
            return true;
        }
    for (const kq_tixoanimrow &row : kq_converter3d_animrows)
        if (is(keyword, row.keyword)) {
            // The switch is compared as text: only exactly "0" turns the animation off, so the
            // "material_animblock(0,256,0,0)" that exportixo writes sets nothing.
            if (std::strcmp(a.text(1), "0") != 0)
                row.set(r, a.i(2), a.i(3), a.i(4));
            return true;
        }
    if (is(keyword, "scene")) {
        // The scene takes its name from the script's path, not from an argument: "maps/hall.ixo"
        // gives "hall".
        kq_importer3d_scenesetname(r, modelname(path).c_str(), path);
    } else if (is(keyword, "scene_usefield")) {
        kq_importer3d_usefield(r, a.i(1));
    } else if (is(keyword, "scene_targetfile")) {
        // A path from file content: the conversion checks it before writing.
        kq_importer3d_scenesettargetfile(r, a.text(1));
        r->targetfilecontent = 1;
    } else if (is(keyword, "scene_targetworld3dfile")) {
        kq_importer3d_scenesettargetworld3dfile(r, a.text(1));
        r->targetworld3dfilecontent = 1;
    } else if (is(keyword, "scene_ambientlight")) {
        kq_importer3d_scenesetambientlight(r, a.i(1), a.i(2), a.i(3));
    } else if (is(keyword, "scene_mergescene")) {
        kq_tscn3d *scene = kq_scn3d_load(a.text(1));
        if (scene != nullptr)
            kq_importer3d_scenemergescene(r, scene);
    } else if (is(keyword, "scene_insertcameraangle")) {
        // The last three values are read as floats and brought to int by the clamping conversion,
        // so a fraction loses its decimals and a huge number stops at the int limits.
        kq_importer3d_sceneinsertcameraangle(r, a.f(1), a.f(2), a.f(3), kq_converter3d_toint(a.f(4)),
                                             kq_converter3d_toint(a.f(5)), kq_converter3d_toint(a.f(6)));
    } else if (is(keyword, "scene_insertcameratarget")) {
        kq_importer3d_sceneinsertcameratarget(r, a.f(1), a.f(2), a.f(3), a.f(4), a.f(5), a.f(6),
                                              kq_converter3d_toint(a.f(7)));
    } else if (is(keyword, "scene_insertcameraquatern")) {
        kq_importer3d_sceneinsertcameraquatern(r, a.f(1), a.f(2), a.f(3), a.f(4), a.f(5), a.f(6), a.f(7));
    } else if (is(keyword, "material")) {
        kq_importer3d_materialinsert(r, a.text(1));
    } else if (is(keyword, "material_channel") || is(keyword, "object_insertchannel")) {
        // Both names are copied out, because each further field read overwrites the buffer that
        // text() points into.
        kq_tstr texture;
        kq_str_copy(texture, a.text(1));
        kq_tstr render;
        kq_str_copy(render, a.text(2));
        if (is(keyword, "material_channel"))
            kq_importer3d_materialinsertchannel(r, nullptr, texture, render, a.i(3), a.i(4), a.i(5), a.i(6));
        else
            kq_importer3d_objinsertchannel(r, texture, render, a.i(3), a.i(4), a.i(5), a.i(6));
    } else if (is(keyword, "material_parent")) {
        kq_importer3d_materialsetparent(r, a.text(1));
    } else if (is(keyword, "object")) {
        kq_tstr name;
        kq_str_copy(name, a.text(1));
        kq_importer3d_objinsert(r, name, a.f(2), a.f(3), a.f(4));
    } else if (is(keyword, "object_parent")) {
        kq_importer3d_objsetparent(r, a.text(1));
    } else if (is(keyword, "object_animquatern")) {
        kq_importer3d_objinsertanimquatern(r, a.f(1), a.f(2), a.f(3), a.f(4), a.f(5), a.f(6), a.f(7));
    } else if (is(keyword, "object_animmatrix")) {
        kq_importer3d_objinsertanimmatrix(r, a.f(1), a.f(2), a.f(3), a.f(4), a.f(5), a.f(6), a.f(7), a.f(8),
                                          a.f(9), a.f(10), a.f(11), a.f(12));
    } else if (is(keyword, "object_animangle")) {
        kq_importer3d_objinsertanimangle(r, a.f(1), a.f(2), a.f(3), a.i(4), a.i(5), a.i(6));
    } else if (is(keyword, "vertex")) {
        kq_importer3d_vertexinsert(r, a.f(1), a.f(2), a.f(3));
    } else if (is(keyword, "vertex_weight")) {
        // The weight is read on its own line: C++ leaves the order of call arguments open, and
        // reading it after text(2) would overwrite the bone name.
        const int weight = a.i(1);
        kq_importer3d_vertexweight(r, weight, a.text(2));
    } else if (is(keyword, "face")) {
        float c[9];
        // Fields 1 to 9 are the three corners and field 13 is the material; fields 10 to 12 are
        // passed over. The text is read last, after the floats have left the shared buffer.
        for (int k = 0; k < 9; k++)
            c[k] = a.f(k + 1);
        kq_importer3d_faceinsert(r, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], a.text(13));
    } else if (is(keyword, "face_indexed")) {
        // The three indexes are taken first so that the material text stays in the shared buffer
        // during the call.
        const int i0 = a.i(1), i1 = a.i(2), i2 = a.i(3);
        kq_importer3d_faceinsertindexed(r, i0, i1, i2, a.text(4));
    } else if (is(keyword, "face_weight")) {
        kq_tstr bone[3];
        int weight[3];
        // Weights and bones alternate: fields 1 and 2 for the first corner, 3 and 4 for the
        // second, 5 and 6 for the third.
        for (int k = 0; k < 3; k++) {
            weight[k] = a.i(1 + 2 * k);
            kq_str_copy(bone[k], a.text(2 + 2 * k));
        }
        kq_importer3d_faceweight(r, weight[0], bone[0], weight[1], bone[1], weight[2], bone[2]);
    } else if (is(keyword, "face_color")) {
        int c[12];
        for (int k = 0; k < 12; k++)
            c[k] = a.i(k + 1);
        kq_importer3d_facesetcolor(r, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    } else if (is(keyword, "face_channel")) {
        // The fields run as six map coordinates (1 to 6), four colour values (7 to 10), the
        // texture (11) and the render name (12). Only the texture needs a copy, as the render name
        // is the last field read.
        float uv[6];
        for (int k = 0; k < 6; k++)
            uv[k] = a.f(k + 1);
        int c[4];
        for (int k = 0; k < 4; k++)
            c[k] = a.i(k + 7);
        kq_tstr texture;
        kq_str_copy(texture, a.text(11));
        kq_importer3d_faceinsertchannel(r, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], c[0], c[1], c[2], c[3],
                                        texture, a.text(12));
    } else if (is(keyword, "light")) {
        kq_tstr name;
        kq_str_copy(name, a.text(1));
        kq_importer3d_lightinsert(r, name, a.f(2), a.f(3), a.f(4), a.f(5), a.i(6), a.i(7), a.i(8));
    }
    // A keyword that matches nothing also ends here, so an unknown statement is ignored and the
    // import goes on.
    return true;
}

// The progress value of a read position, in 32 bits: large files count in
// 64 KiB steps.
int progressof(int position, int size)
{
    // Up to the limit, position times a full value of at most 256 stays below 2^31. Above it both
    // numbers are shifted alike: 8 MiB of a 16 MiB file becomes 128 of 256, still half. The
    // shifted size is at least 128, so the division cannot meet a zero.
    if (size > kq_converter3d_progressshiftsize) {
        position >>= 16;
        size >>= 16;
    }
    return size > 0 ? position * kq_winbox_progressfull / size : 0;
}

// ---- IXO writing ----

constexpr const char *kq_converter3d_ixoscene[] = {
    "scene_usefield(0)",         "scene_snap(1)",
    "scene_welding(1)",          "scene_ngonify(2)",
    "scene_octree(1)",           "scene_weldingsize(32)",
    "scene_xyzcenter(1)",        "scene_ycenter(0)",
    "scene_pivotcenter(0)",      "scene_texturecompression(0)",
    "scene_lightraytracing(1)",  "scene_lightradiosity(0)",
    "scene_fastradiosity(1)",    "scene_radiosityitreration(1)",
    "scene_radiosityradius(4)",  "scene_radiosityattenuation(32)",
    "scene_lightmap(0)",         "scene_lighttesselate(0)",
    "scene_scale(256)",          "scene_cameraspeed(256)",
    "scene_quaternspeed(256)",   "scene_morphspeed(256)",
    "scene_ambientlight(0,0,0)", "scene_releaselight(1)",
    "scene_smoothlight(1)",      "scene_forcenormal(0)",
    "scene_preserveemptyobject(0)", "scene_releasefirstframe(0)",
};
// These lines are fixed text, not read from the scene. They cover the 29 integer scene keywords
// less "scene_optimizationlevel", "scene_crunch" and "scene_hierarchisedanimation", plus
// "scene_usefield" and "scene_ambientlight": 26 + 2 = 28.
static_assert(std::size(kq_converter3d_ixoscene) == 28);

// The same settings follow each exported material, whatever the scene's own material holds; only
// its name and channel lines vary.
constexpr const char *kq_converter3d_ixomaterial[] = {
    "material_parent(\"\")",       "material_collisionid(0x0)",   "material_hidden(0)",
    "material_lod(0)",             "material_objdynamic(0)",      "material_zlimitmin(0)",
    "material_zlimitmax(0)",       "material_twosided(0)",        "material_effectchannel(3)",
    "material_smoothinggroup(1)",  "material_smoothlight(0)",     "material_simplelight(0)",
    "material_sprite(0)",          "material_flatlight(0)",       "material_facemap(0)",
    "material_cubemap(0)",         "material_spheremap(0)",       "material_forcenormal(0)",
    "material_envlight(0)",        "material_envmap(0)",          "material_refmap(0)",
    "material_absmap(0)",          "material_embossbumpmap(0)",   "material_mipmap(1)",
    "material_filtering(1)",       "material_compression(1)",     "material_dynamic(0)",
    "material_animblock(0,256,0,0)", "material_animscroll(0,256,0,0)",
};
// The 26 integer material keywords, the parent and two of the four animations.
static_assert(std::size(kq_converter3d_ixomaterial) == 29);

std::string call(const char *keyword, int value)
{
    return std::string(keyword) + "(" + dec(value) + ")\n";
}

// Appends one object: its position and settings, its points, then its faces cut into triangles.
// Some settings come from the object and others are fixed text, among them an empty parent, so a
// hierarchy is not carried over.
void ixoobject(std::string &out, kq_tscn3d *scene, kq_tobj3d *o)
{
    float px = 0, py = 0, pz = 0;
    kq_obj3d_getpos(o, &px, &py, &pz);
    out += "\nobject(" + quoted(kq_obj3d_getname(o)) + "," + flt(px) + "," + flt(py) + "," + flt(pz) + ")\n";
    char hex[kq_str_size];
    kq_str_inttohex(hex, static_cast<int>(kq_obj3d_getcollisionid(o)));
    out += "object_parent(\"\")\nobject_collisionid(" + std::string(hex) + ")\nobject_empty(0)\n";
    out += call("object_hidden", kq_obj3d_ishidden(o)) + call("object_lod", kq_obj3d_getlod(o)) +
           call("object_dynamic", kq_obj3d_getdynamic(o)) + call("object_zlimitmin", kq_obj3d_getzlimitmin(o)) +
           call("object_zlimitmax", kq_obj3d_getzlimitmax(o));
    out += "object_twosided(0)\nobject_effectchannel(3)\n";
    out += call("object_smoothlight", kq_obj3d_getsmoothlight(o)) +
           call("object_simplelight", kq_obj3d_getsimplelight(o)) + call("object_sprite", kq_obj3d_issprite(o));
    out += "object_flatlight(0)\nobject_facemap(0)\nobject_cubemap(0)\nobject_spheremap(0)\n";
    out += call("object_forcenormal", kq_obj3d_getforcenormal(o)) + call("object_envlight", kq_obj3d_getenvlight(o)) +
           call("object_envmap", kq_obj3d_getenvmap(o)) + call("object_refmap", kq_obj3d_getrefmap(o)) +
           call("object_absmap", kq_obj3d_getabsmap(o)) +
           call("object_embossbumpmap", kq_obj3d_getembossbumpmap(o));
    // Every point is written, in order and relative to the object's position, because the face
    // lines below refer to points by these same numbers.
    for (int i = 0; i < kq_obj3d_getnbpoint(o); i++) {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpointsrc3d(o, i, &x, &y, &z);
        out += "vertex(" + flt(x) + "," + flt(y) + "," + flt(z) + ")\n";
    }
    for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
        const int n = kq_obj3d_getnbpointface(o, f);
        // A fan around corner 0: a quad gives 0,1,2 and 0,2,3. A face with fewer than three points
        // writes nothing.
        for (int l = 0; l + 2 < n; l++) {
            const int corner[3] = {0, l + 1, l + 2};
            out += "face_indexed(";
            for (int c : corner)
                out += dec(kq_obj3d_getpointfaceindex(o, f, c)) + ",";
            // Faces name their material by its bitmap, the same text exportixo puts in its
            // "material" lines; that is what ties the two together.
            out += quoted(bitmapname(scene, kq_obj3d_getfacematerial(o, f, 0))) + ")\n";
            out += "face_color(";
            for (int k = 0; k < 3; k++) {
                int ca = 0, cr = 0, cg = 0, cb = 0;
                // The colour is asked for by corner within the face, not by point number, so two
                // faces can colour a shared point differently.
                kq_obj3d_getpointfacecolor(o, f, corner[k], &ca, &cr, &cg, &cb);
                out += dec(ca) + "," + dec(cr) + "," + dec(cg) + "," + dec(cb) + (k < 2 ? "," : ")\n");
            }
            // The field order must match what statement() reads for "face_channel": the
            // coordinates of three corners, the colour, the texture, the render name.
            for (int ch = 0; ch < kq_obj3d_getfacenbchannel(o, f); ch++) {
                out += "face_channel(";
                for (int c : corner) {
                    float u = 0, v = 0;
                    kq_obj3d_getpointfacecoordmap(o, f, c, ch, &u, &v);
                    out += flt(u) + "," + flt(v) + ",";
                }
                int ca = 0, cr = 0, cg = 0, cb = 0;
                kq_obj3d_getfacecolor(o, f, ch, &ca, &cr, &cg, &cb);
                // Cleared first, so a render number for which no name is filled in is written as
                // "".
                char render[kq_str_size] = {};
                kq_baseed_getindexedrendername(static_cast<uint32_t>(kq_obj3d_getfacerender(o, f, ch)), render);
                out += dec(ca) + "," + dec(cr) + "," + dec(cg) + "," + dec(cb) + "," +
                       quoted(bitmapname(scene, kq_obj3d_getfacematerial(o, f, ch))) + "," + quoted(render) + ")\n";
            }
            // Bit 0 of the face flags is what the "face_twosided" statement carries; the remaining
            // bits are left out. It is repeated for each triangle of the face.
            out += call("face_twosided", static_cast<int>(kq_obj3d_getfaceflag(o, f) & 1));
        }
    }
}

// ---- line preparation of OBJ and OFF ----

bool isblank(char c)
{
    return c == ' ' || c == '\t';
}

// The blank-separated words of a line up to a "#" comment.
int words(const char *line, const char **word, int *length, int max)
{
    // The answer counts all words, even those beyond max that were not stored, so a caller must
    // clamp it before indexing. The words point into the line and are not terminated; their
    // lengths go with them. "v 1 2#x" gives three words, since "#" also ends a word.
    int n = 0;
    const char *p = line;
    for (;;) {
        while (isblank(*p))
            p++;
        if (*p == 0 || *p == '#')
            return n;
        const char *start = p;
        while (*p != 0 && !isblank(*p) && *p != '#')
            p++;
        if (n < max) {
            word[n] = start;
            length[n] = static_cast<int>(p - start);
        }
        n++;
    }
}

std::string word(const char *const *w, const int *len, int n, int i)
{
    // A word the line lacks reads as an empty text, so short lines need no test of their own.
    return i < n ? std::string(w[i], static_cast<size_t>(len[i])) : std::string();
}

// An index of a list of count entries: negative counts from the end,
// positive from 1; clamped into the list.
int resolve(int n, int count)
{
    // With 8 entries, 1 gives 0, -1 gives 7, 0 gives 0, and 9 is pulled back to 7. With an empty
    // list the answer is still 0, so the caller has to check that there is an entry before using
    // it.
    int i = n < 0 ? n + count : (n > 0 ? n - 1 : 0);
    if (i >= count - 1)
        i = count - 1;
    return i < 0 ? 0 : i;
}

// ---- OBJ reading ----

struct kq_tobjcorner {
    // Both are indexes from 0, already resolved against the lists as they stood when the face line
    // was read.
    int point, texture;
};
// A triangle; its material is a position in the file's material list rather than a name.
struct kq_tobjface {
    kq_tobjcorner corner[3];
    int material;
};
struct kq_tobjgroup {
    std::string name;
    std::vector<kq_tobjface> face;
};
// An OBJ file as collected before a record exists. The group and material lists start with one
// entry each, so faces ahead of the first "g" or "usemtl" have a place to go and back() on the
// groups is valid.
struct kq_tobjfile {
    std::vector<kq_tobjgroup> group{kq_tobjgroup{"generic", {}}};
    std::vector<float> point;   // x, y, z
    std::vector<float> texture; // u, v
    std::vector<std::string> material{"genericmaterial"};
};

// One corner "p", "p/t", "p/t/n" or "p//n": the point and texture numbers
// (0 when absent).
kq_tobjcorner corner(const char *w, int len, int nbpoint, int nbtexture)
{
    const std::string s(w, static_cast<size_t>(len));
    const size_t slash = s.find('/');
    const std::string p = s.substr(0, slash);
    std::string t;
    if (slash != std::string::npos) {
        const size_t next = s.find('/', slash + 1);
        // "3/7/2" gives "3" and "7"; "3//2" gives "3" and an empty texture text. The normal's
        // number after the second slash is dropped.
        t = s.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
    }
    return {resolve(kq_str_dectoint(p.c_str()), nbpoint), resolve(kq_str_dectoint(t.c_str()), nbtexture)};
}

// Handles the keys "v", "vt", "f", "g" and "usemtl"; a line with another key, such as "vn", leaves
// the file data as it was.
void objline(kq_tobjfile &file, const char *line)
{
    constexpr int maxwords = 256;
    const char *w[maxwords];
    int len[maxwords];
    const int n = words(line, w, len, maxwords);
    if (n == 0)
        return;
    const std::string key = word(w, len, n, 0);
    const auto num = [&](int i) { return kq_str_dectofloat(word(w, len, n, i).c_str()); };
    if (is(key.c_str(), "v")) {
        file.point.insert(file.point.end(), {num(1), num(2), num(3)});
    } else if (is(key.c_str(), "vt")) {
        file.texture.insert(file.texture.end(), {num(1), num(2)});
    } else if (is(key.c_str(), "f")) {
        // The counts are those at this line, so a negative index counts back from the points read
        // so far: -1 is the latest "v". An index to a point that comes later in the file is
        // clamped to the latest one.
        const int nbpoint = static_cast<int>(file.point.size() / 3);
        const int nbtexture = static_cast<int>(file.texture.size() / 2);
        // The words less the key. Only the stored ones count, as words() may answer more than the
        // array holds.
        const int corners = (n < maxwords ? n : maxwords) - 1;
        // An empty point list has nothing to index.
        if (corners < 3 || nbpoint == 0)
            return;
        const kq_tobjcorner first = corner(w[1], len[1], nbpoint, nbtexture);
        // The first corner is shared by the whole fan: "f a b c d" gives a,b,c and a,c,d.
        for (int k = 1; k + 1 < corners; k++) {
            kq_tobjface f{{first, corner(w[k + 1], len[k + 1], nbpoint, nbtexture),
                           corner(w[k + 2], len[k + 2], nbpoint, nbtexture)},
                          static_cast<int>(file.material.size()) - 1};
            file.group.back().face.push_back(f);
        }
    } else if (is(key.c_str(), "g")) {
        // Each "g" opens a new group even when the name has been used before; groups left without
        // faces are dropped when the record is filled.
        file.group.push_back({word(w, len, n, 1), {}});
    } else if (is(key.c_str(), "usemtl")) {
        // The newest entry is the current material, so a face line takes the last position. A name
        // used again gets a further entry.
        file.material.push_back(word(w, len, n, 1));
    }
}

void objfill(kq_timporter3d *record, const kq_tobjfile &file, bool fresh)
{
    // A record that came from an IXO script keeps the materials the script gave it; only a new
    // record gets the file's own.
    if (fresh)
        for (const std::string &m : file.material)
            kq_importer3d_materialinsert(record, m.c_str());
    for (const kq_tobjgroup &g : file.group) {
        if (g.face.empty())
            continue;
        kq_importer3d_objinsert(record, g.name.c_str(), 0, 0, 0);
        for (const kq_tobjface &f : g.face) {
            float p[9];
            float uv[6] = {};
            for (int k = 0; k < 3; k++) {
                const float *q = &file.point[static_cast<size_t>(f.corner[k].point) * 3];
                // Swaps the axes: the OBJ point (1,2,3) becomes (1,-3,2). exportobj applies the
                // inverse, so the two must change together.
                p[k * 3] = q[0];
                p[k * 3 + 1] = -q[2];
                p[k * 3 + 2] = q[1];
                if (!file.texture.empty()) {
                    const float *t = &file.texture[static_cast<size_t>(f.corner[k].texture) * 2];
                    // OBJ coordinates from 0 to 1 become 0 to 256 with v turned over: (0.5,0.25)
                    // gives (128,192). Without any "vt" in the file they stay 0.
                    uv[k * 2] = 256.0f * t[0];
                    uv[k * 2 + 1] = 256.0f * (1.0f - t[1]);
                }
            }
            kq_importer3d_faceinsert(record, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
                                     file.material[static_cast<size_t>(f.material)].c_str());
            kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255, "",
                                            "gm");
        }
    }
}

// ---- OFF reading ----

constexpr int kq_converter3d_offst = 1, kq_converter3d_offc = 2, kq_converter3d_offn = 4, kq_converter3d_off4 = 8,
              kq_converter3d_offdim = 16;

// Only the position and the texture pair are kept; normals and colours on the line are skipped.
struct kq_toffvertex {
    float x, y, z, s, t;
};
struct kq_tofftriangle {
    int32_t index[3];
};

// A table in the current pool that grows as its rows arrive.
template <typename T> struct kq_tofftable {
    // There is no destructor: the cells live in the memory pool, so the pool must be inserted
    // before the first push and the table must not be used once it is deleted.
    T *cell = nullptr;
    int count = 0, room = 0;
    void push(const T &value)
    {
        if (count == room) {
            // Room goes 16, 32, 64 and so on, so a long file needs few reallocations. A push may
            // move the cells, so a pointer into them does not survive it.
            room = room < 16 ? 16 : room * 2;
            const unsigned size = static_cast<unsigned>(room * sizeof(T));
            cell = static_cast<T *>(cell == nullptr ? kq_memsecure_alloc(size) : kq_memsecure_realloc(cell, size));
        }
        cell[count++] = value;
    }
};

// The sections of an OFF file in the order they are read; the dimension line occurs only after a
// header with an "n".
enum class kq_eoffstate { header, dimension, counts, vertices, polygons };

// Blanks and tabs inside the line become commas, so that the field reader
// splits it.
void commas(char *line)
{
    char *s = line;
    while (isblank(*s))
        s++;
    // The ranges overlap, hence memmove; the added 1 carries the terminating zero along.
    std::memmove(line, s, std::strlen(s) + 1);
    size_t n = std::strlen(line);
    while (n > 0 && isblank(line[n - 1]))
        line[--n] = 0;
    // Only the first blank of a run turns into a comma, and none after a comma: "3 0 1  2" becomes
    // "3,0,1, 2". Replacing each blank would create empty fields and shift the numbers after them.
    for (size_t i = 1; i < n; i++)
        if (isblank(line[i]) && line[i - 1] != ',')
            line[i] = ',';
}

} // namespace

// ---- IXO ----

kq_timporter3d *kq_converter3d_preimportixo(const char *path)
{
    // The caller gets a record it must convert or free. Null means there is no readable file, or
    // that the script had no "ixo_start".
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return nullptr;
    kq_tconverter3dtext text(path);
    if (!text.ok())
        return nullptr;
    kq_twbwindow *window = kq_winbox_installprogress(-1, -1);
    kq_winbox_printconsol("Importing ixo file...");
    kq_winbox_progress(window, "Importing ixo file...", 2, 0);
    kq_timporter3d *record = nullptr;
    char line[kq_converter3d_linesize];
    // The arguments hold the address of this line buffer, so each line read below is visible
    // through them without setting them up again.
    kq_tixoargs args{line, {}};
    int shown = 0;
    while (text.line(line)) {
        const int value = progressof(text.position, text.size);
        // The window is updated only when the value changes, not for each line.
        if (value != shown) {
            shown = value;
            kq_winbox_progress(window, "Importing ixo file...", 2, value);
        }
        // The keyword has its own buffer, since statement() goes on comparing it while argument
        // reads overwrite the one in args.
        char keyword[kq_converter3d_linesize];
        if (kq_zov_getfield(keyword, line, 0) < 0)
            continue;
        // "ixo_stop" ends the read, whatever follows it in the file. The progress is still brought
        // to full below.
        if (!statement(record, keyword, args, path))
            break;
    }
    kq_winbox_progress(window, "Importing ixo file...", 2, kq_winbox_progressfull);
    kq_winbox_uninstallprogress(window);
    return record;
}

void kq_converter3d_exportixo(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    std::string out = "ixo_start()\n\nscene()\n";
    for (const char *s : kq_converter3d_ixoscene)
        out += std::string(s) + "\n";
    // Materials come before the objects whose faces name them. A bitmap "wood" gives
    // material("wood") and a channel with the texture "wood.tga".
    for (int m = 0; m < kq_scn3d_getnbmaterial3d(scene); m++) {
        const std::string n = bitmapname(scene, m);
        out += "material(" + quoted(n.c_str()) + ")\n";
        out += "material_channel(" + quoted((n + ".tga").c_str()) + ",\"gm_texture\",255,255,255,255)\n";
        for (const char *s : kq_converter3d_ixomaterial)
            out += std::string(s) + "\n";
    }
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        ixoobject(out, scene, kq_scn3d_getindexedobj3d(scene, i));
    out += "\nixo_stop()\n";
    savetext(out, path, "kq_converter3d_exportixo");
}

kq_timporter3d *kq_converter3d_getrecord(const char *path, int *fresh)
{
    const std::string model = path != nullptr ? path : "";
    // The extension is added, not replaced: for "car.obj" the script is "car.obj.ixo".
    kq_timporter3d *record = kq_converter3d_preimportixo((model + ".ixo").c_str());
    // Fresh tells the caller that no script supplied a record, so it may have to add what a script
    // would have set, such as materials.
    if (fresh != nullptr)
        *fresh = record == nullptr;
    if (record != nullptr)
        return record;
    record = kq_importer3d_new();
    // A new record still needs its scene name, which a script sets by its "scene" statement.
    kq_importer3d_scenesetname(record, modelname(model.c_str()).c_str(), model.c_str());
    return record;
}

// ---- OBJ ----

kq_timporter3d *kq_converter3d_recordobj(const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return nullptr;
    // All points are collected before the record is filled. The inner block closes the text and
    // drops its memory copy before the script beside the model is looked for.
    kq_tobjfile file;
    {
        kq_tconverter3dtext text(path);
        if (!text.ok())
            return nullptr;
        char line[kq_converter3d_linesize];
        // Raw lines are needed here: the comment form would cut a face corner such as "3//2" at
        // its "//". words() removes the "#" comments instead.
        while (text.rawline(line))
            objline(file, line);
    }
    int fresh = 0;
    kq_timporter3d *record = kq_converter3d_getrecord(path, &fresh);
    objfill(record, file, fresh != 0);
    return record;
}

void kq_converter3d_exportobj(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    std::string out = "#File generated by Tolvenar Kq\n#Wavefront OBJ, materials named by their bitmaps\n#";
    out += std::string(kq_tolvenar_getname()) + "\n\n";
    for (int m = 0; m < kq_scn3d_getnbmaterial3d(scene); m++)
        out += std::string("mtllib ") + bitmapname(scene, m) + ".mtl\n";
    int firstpoint = 0; // points of the earlier objects
    int written = 0;    // "vt" lines of the earlier faces
    // Minus one cannot stand for "none yet", as a face may really have a negative material number;
    // anymaterial keeps the two cases apart.
    int material = -1;
    bool anymaterial = false;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        float px = 0, py = 0, pz = 0;
        kq_obj3d_getpos(o, &px, &py, &pz);
        out += "\n";
        for (int p = 0; p < kq_obj3d_getnbpoint(o); p++) {
            float x = 0, y = 0, z = 0;
            kq_obj3d_getpointsrc3d(o, p, &x, &y, &z);
            // The object's position is added to each point, so the file holds placed coordinates.
            // The axes go the opposite way to objfill: (x,y,z) is written as x, z, -y.
            out += "v " + flt(x + px) + " " + flt(z + pz) + " " + flt(-(y + py)) + "\n";
        }
        out += "\n";
        // One "vt" line per face corner, with no sharing, in the same face and corner order as the
        // face loop below counts them.
        for (int f = 0; f < kq_obj3d_getnbface(o); f++)
            for (int c = 0; c < kq_obj3d_getnbpointface(o, f); c++) {
                float u = 0, v = 0;
                kq_obj3d_getpointfacecoordmap(o, f, c, 0, &u, &v);
                out += "vt " + flt(u) + " " + flt(v) + "\n";
            }
        out += "\ng " + std::string(kq_obj3d_getname(o)) + "\n";
        for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
            const int m = kq_obj3d_getfacematerial(o, f, 0);
            if (!anymaterial || m != material)
                out += std::string("usemtl ") + bitmapname(scene, m) + "\n";
            anymaterial = true;
            material = m;
            const int n = kq_obj3d_getnbpointface(o, f);
            for (int k = 0; k + 2 < n; k++) {
                const int corner[3] = {0, k + 1, k + 2};
                out += "f";
                // OBJ numbers start at 1 and run on through the whole file. If the first object
                // has 8 points, point 0 of the second is written as 9; the texture number counts
                // the corners of earlier faces in the same way.
                for (int c : corner)
                    out += " " + dec(kq_obj3d_getpointfaceindex(o, f, c) + 1 + firstpoint) + "/" +
                           dec(written + c + 1);
                out += "\n";
            }
            // Counts the corners of faces with fewer than three points too, because their "vt"
            // lines were written even though they give no triangle.
            written += n;
        }
        firstpoint += kq_obj3d_getnbpoint(o);
    }
    savetext(out, path, "kq_converter3d_exportobj");
}

// ---- OFF ----

kq_timporter3d *kq_converter3d_recordoff(const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return nullptr;
    // The vertex and triangle tables allocate from this pool; the matching delete at the end frees
    // both at once.
    kq_memsecure_insertpool();
    kq_tofftable<kq_toffvertex> vertex;
    kq_tofftable<kq_tofftriangle> triangle;
    int flags = 0;
    {
        kq_tconverter3dtext text(path);
        char line[kq_converter3d_linesize];
        char f[kq_converter3d_linesize];
        kq_eoffstate state = kq_eoffstate::header;
        int declared = 0;
        while (text.ok() && text.line(line)) {
            commas(line);
            if (kq_zov_getfield(f, line, 0) < 0 || f[0] == 0)
                continue;
            // Reads into a buffer of its own, so the first field in f stays intact.
            const auto num = [&](int n) {
                char s[kq_converter3d_linesize];
                kq_zov_getfield(s, line, n);
                return kq_str_dectofloat(s);
            };
            switch (state) {
            case kq_eoffstate::header: {
                // A line without "OFF" or "n" leaves the state at the header, so the search goes
                // on with the next line. The letters in front choose the vertex layout: "STCNOFF"
                // sets texture, colour and normal. Case matters, as "N" announces normals and "n"
                // a dimension line.
                const bool off = std::strstr(f, "OFF") != nullptr;
                flags |= std::strstr(f, "ST") != nullptr ? kq_converter3d_offst : 0;
                flags |= std::strchr(f, 'C') != nullptr ? kq_converter3d_offc : 0;
                flags |= std::strchr(f, 'N') != nullptr ? kq_converter3d_offn : 0;
                flags |= std::strchr(f, '4') != nullptr ? kq_converter3d_off4 : 0;
                const bool dim = std::strchr(f, 'n') != nullptr;
                flags |= dim ? kq_converter3d_offdim : 0;
                state = dim ? kq_eoffstate::dimension : (off ? kq_eoffstate::counts : kq_eoffstate::header);
                break;
            }
            case kq_eoffstate::dimension:
                // The dimension line is consumed without using its value; vertices are read as
                // three coordinates regardless.
                state = kq_eoffstate::counts;
                break;
            case kq_eoffstate::counts:
                // The table grows as vertex lines arrive, never by this count.
                declared = kq_str_dectoint(f);
                declared = declared < 0 ? 0 : declared;
                // With no vertices declared the next line is already a polygon; waiting for a
                // vertex would swallow it. The other counts on the line are not used, and polygons
                // are read to the end of the file.
                state = declared > 0 ? kq_eoffstate::vertices : kq_eoffstate::polygons;
                break;
            case kq_eoffstate::vertices: {
                // The first texture field: 3 after the position, 3 more for a normal, 4 more for a
                // colour. With both, s is field 10 and t is field 11.
                int next = (flags & kq_converter3d_offn) != 0 ? 6 : 3;
                next += (flags & kq_converter3d_offc) != 0 ? 4 : 0;
                kq_toffvertex v{num(0), num(1), num(2), 0, 0};
                if ((flags & kq_converter3d_offst) != 0) {
                    v.s = num(next);
                    v.t = num(next + 1);
                }
                vertex.push(v);
                if (vertex.count >= declared)
                    state = kq_eoffstate::polygons;
                break;
            }
            case kq_eoffstate::polygons: {
                const int n = kq_str_dectoint(f);
                char s[kq_converter3d_linesize];
                int first = 0;
                // The first number is the corner count. Below 3, or without a first index, the
                // line is skipped and the state stays at the polygons.
                if (n < 3 || kq_zov_getfield(s, line, 1) < 0)
                    break;
                first = kq_str_dectoint(s);
                // The fan stops at the last index the line holds.
                for (int k = 2; k < n; k++) {
                    // Field k is corner k - 1: "4 0 1 2 3" gives 0,1,2 at k = 2 and 0,2,3 at k =
                    // 3.
                    char b[kq_converter3d_linesize];
                    if (kq_zov_getfield(b, line, k) < 0 || kq_zov_getfield(s, line, k + 1) < 0)
                        break;
                    triangle.push({{first, kq_str_dectoint(b), kq_str_dectoint(s)}});
                }
                break;
            }
            }
        }
    }
    int fresh = 0;
    kq_timporter3d *record = kq_converter3d_getrecord(path, &fresh);
    kq_importer3d_objinsert(record, modelname(path).c_str(), 0, 0, 0);
    for (int i = 0; i < vertex.count; i++)
        kq_importer3d_vertexinsert(record, vertex.cell[i].x, vertex.cell[i].y, vertex.cell[i].z);
    const bool st = (flags & kq_converter3d_offst) != 0;
    // The object inserted above is the last cell; its face count shows below whether a triangle
    // was taken.
    kq_timporter3dobject *object = static_cast<kq_timporter3dobject *>(kq_xarray_getcellend(record->object, 0));
    for (int i = 0; i < triangle.count; i++) {
        const int32_t *t = triangle.cell[i].index;
        const int before = object != nullptr ? kq_xarray_getnbcell(object->face) : 0;
        kq_importer3d_faceinsertindexed(record, t[0], t[1], t[2], "");
        // A triangle that added no face is passed over before its indexes are used on the vertex
        // table, so a channel is added only for one that was taken.
        if (object == nullptr || kq_xarray_getnbcell(object->face) == before)
            continue;
        float uv[6] = {};
        // Without the "ST" letters the loop does not run, and the coordinates stay 0.
        for (int k = 0; k < 3 && st; k++) {
            uv[k * 2] = 255.0f * vertex.cell[t[k]].s;
            uv[k * 2 + 1] = 255.0f * vertex.cell[t[k]].t;
        }
        kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255, "",
                                        "");
    }
    // Only now, since the loops above still read both tables.
    kq_memsecure_deletepool();
    return record;
}

// ---- 3D Studio ASCII ----

void kq_converter3d_export3dsasc(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    std::string out;
    // Lines end in carriage return and line feed, unlike the IXO and OBJ text.
    const auto line = [&](const std::string &s) { out += s + "\r\n"; };
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, i);
        const int triangles = kq_obj3d_getnbtriangle(o);
        line("");
        line(std::string("Named object: \"") + kq_obj3d_getname(o) + "\"");
        // Each triangle gets three vertices of its own, so the vertex count is three times the
        // triangle count. Both numbers are announced ahead of the lists and have to agree with
        // what the fan loops write.
        line("Tri-mesh, Vertices: " + dec(3 * triangles) + "     Faces: " + dec(triangles));
        line("Mapped");
        line("Vertex list:");
        int d = 0;
        for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
            const int n = kq_obj3d_getnbpointface(o, f);
            for (int k = 0; k + 2 < n; k++)
                for (int c : {0, k + 1, k + 2}) {
                    float x = 0, y = 0, z = 0, u = 0, v = 0;
                    kq_obj3d_getpointface(o, f, c, &x, &y, &z);
                    kq_obj3d_getpointfacecoordmap(o, f, c, 0, &u, &v);
                    // The axes change as in exportobj. Map coordinates are divided by 256 and v is
                    // turned over: u = 128 gives 0.5 and v = 64 gives 0.75.
                    line("Vertex " + dec(d++) + ":  X:" + flt(x) + "     Y:" + flt(z) + "     Z:" + flt(-y) +
                         "     U:" + flt(u * 0.00390625f) + "     V:" + flt(1.0f - v * 0.00390625f));
                }
        }
        line("Face list:");
        // Starts again at 0 to walk the same triangles in the same order as the vertex list: the
        // second one is face 1 with vertices 3, 4 and 5.
        d = 0;
        for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
            const int n = kq_obj3d_getnbpointface(o, f);
            for (int k = 0; k + 2 < n; k++, d += 3) {
                // Edges the fan adds inside a polygon are marked 0, the polygon's own edges 1. A
                // quad's first triangle hides CA and its second hides AB, which are the same
                // diagonal; a triangle in the middle of a longer fan keeps only BC.
                const char *flags = n == 3            ? " AB:1 BC:1 CA:1"
                                    : k == 0          ? " AB:1 BC:1 CA:0"
                                    : k == n - 3      ? " AB:0 BC:1 CA:1"
                                                      : " AB:0 BC:1 CA:0";
                line("Face " + dec(d / 3) + ":    A:" + dec(d) + " B:" + dec(d + 1) + " C:" + dec(d + 2) + flags);
                line(std::string("Texture map:\"") + bitmapname(scene, kq_obj3d_getfacematerial(o, f, 0)) + "\"");
            }
        }
    }
    savetext(out, path, "kq_converter3d_export3dsasc");
}

int kq_converter3d_toint(double v)
{
    // Only NaN differs from itself, and it becomes 0. The range tests come before the cast because
    // casting a double outside the int range is undefined in C++. In range the fraction is cut
    // off: 3.9 gives 3 and -3.9 gives -3.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// ---- importers ----

kq_tscn3d *kq_converter3d_convertrecord(kq_timporter3d *record)
{
    // Takes the record over: it is freed here whatever the conversion returns, so the caller must
    // not use it again. A null record, as from a reader that found no file, gives a null scene.
    if (record == nullptr)
        return nullptr;
    kq_tscn3d *scene = kq_importer3d_convert(record);
    kq_importer3d_free(record);
    return scene;
}

kq_tscn3d *kq_converter3d_importixo(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_preimportixo(path));
}

kq_tscn3d *kq_converter3d_importobj(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_recordobj(path));
}

kq_tscn3d *kq_converter3d_importoff(const char *path)
{
    return kq_converter3d_convertrecord(kq_converter3d_recordoff(path));
}

// ---- the table by extension ----

namespace {

// Gives the writers, which return nothing, the int result the table's type asks for. It is 0 in
// every case; for the text writers above, a failed save shows only in the console warning.
template <void (*F)(kq_tscn3d *, const char *)> int writer(kq_tscn3d *scene, const char *path)
{
    F(scene, path);
    return 0;
}

// A null read or write marks a direction the format does not offer.
struct kq_tconverter3dformat {
    const char *extension;
    kq_tconverter3dread read;
    kq_tconverter3dwrite write;
};

// The formats of later work stay empty until they land.
constexpr kq_tconverter3dformat kq_converter3d_formats[] = {
    {"ixo", kq_converter3d_importixo, writer<kq_converter3d_exportixo>},
    {"3ds", kq_converter3d_import3ds, nullptr},
    {"asc", nullptr, writer<kq_converter3d_export3dsasc>},
    {"obj", kq_converter3d_importobj, writer<kq_converter3d_exportobj>},
    {"dae", kq_converter3d_importdae, writer<kq_converter3d_exportdae>},
    {"off", kq_converter3d_importoff, nullptr},
    {"b3d", kq_converter3d_importb3d, writer<kq_converter3d_exportb3d>},
    {"lwo", kq_converter3d_importlwo, writer<kq_converter3d_exportlwo>},
    {"ms3d", kq_converter3d_importms3d, writer<kq_converter3d_exportms3d>},
};

} // namespace

int kq_converter3d_getformat(const char *extension, kq_tconverter3dread *read, kq_tconverter3dwrite *write)
{
    // The outputs are cleared before anything can return, so an unknown extension leaves null in
    // both. Either may itself be null when the caller wants only the other.
    if (read != nullptr)
        *read = nullptr;
    if (write != nullptr)
        *write = nullptr;
    if (extension == nullptr)
        return -1;
    // "lxo" is looked up as "lwo" and needs no row of its own.
    const char *e = is(extension, "lxo") ? "lwo" : extension;
    for (const kq_tconverter3dformat &f : kq_converter3d_formats)
        if (is(e, f.extension)) {
            if (read != nullptr)
                *read = f.read;
            if (write != nullptr)
                *write = f.write;
            // Success means only that the extension is known: "3ds" answers 0 with a null writer,
            // so the caller tests the pointer before calling it.
            return 0;
        }
    return -1;
}

void kq_converter3d_lend()
{
    kq_baseed_setscn3dlookup(kq_converter3d_getformat);
}

namespace {
// Initialising this constant makes the call during static initialisation; the comma expression
// drops the call's result and stores true.
[[maybe_unused]] const bool kq_converter3d_lent = (kq_tolvenar_lendimport("converter3d", kq_converter3d_ginstall), true);
}
