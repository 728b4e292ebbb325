// The scene-assembly record: options, inserts, the option field and its
// file, the edit menu under the scripted host, and the record's lifecycle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testimporter3d.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

// Gives the shared importer fixture its name. The menu fixture further down derives from this
// class, so a change to its set-up reaches both groups of tests.
class kq_importer3d : public kq_testimporter3d {
protected:
    kq_importer3d() : kq_testimporter3d("importer3d") {}
};

// Returns the record's own cell and not a copy, so a write through the pointer changes the record.
// The field tests depend on this to plant values that the inserts would not store.
kq_timporter3dmaterial *material(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dmaterial *>(kq_xarray_getcell(r->material, i, 0));
}

// Objects are appended, so the newest one is at the cell count minus one, which is how the render
// name test finds it.
kq_timporter3dobject *object(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dobject *>(kq_xarray_getcell(r->object, i, 0));
}

// Takes an object and not the record, because faces are numbered from 0 within each object.
kq_timporter3dface *face(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dface *>(kq_xarray_getcell(o->face, i, 0));
}

// The index is the one a face corner keeps in point[].vertex, so a corner can be followed to its
// position with this accessor.
kq_timporter3dvertex *vertex(kq_timporter3dobject *o, int i)
{
    return static_cast<kq_timporter3dvertex *>(kq_xarray_getcell(o->vertex, i, 0));
}

kq_timporter3dcamera *camera(kq_timporter3d *r, int i)
{
    return static_cast<kq_timporter3dcamera *>(kq_xarray_getcell(r->camera, i, 0));
}

// Appends the triangle (0,0,0), (1,0,0), (0,1,0) to the newest object. Each call adds three new
// vertices, so triangle n of an object built only this way owns vertices 3n to 3n+2.
void triangle(kq_timporter3d *r, const char *material)
{
    kq_importer3d_faceinsert(r, 0, 0, 0, 1, 0, 0, 0, 1, 0, material);
}

// Joins the key names in field order, so comparing the result checks the order as well as the set
// of keys. An empty field gives an empty string.
std::string names(kq_tfield *f)
{
    std::string s;
    for (int i = 0; i < kq_field_getnbkey(f); i++)
        s += std::string(i > 0 ? "," : "") + kq_field_getindexedkeyname(f, i);
    return s;
}

// Every key as name=value|control, sub-fields in brackets.
std::string text(kq_tfield *f)
{
    std::string s;
    for (int i = 0; i < kq_field_getnbkey(f); i++) {
        // A key "scale" with the value 256 starts as "scale=256|", followed by its control text.
        // The control is included so that a file which loses it no longer compares equal.
        s += std::string(kq_field_getindexedkeyname(f, i)) + "=" + kq_field_getindexedkeyvalue(f, i) + "|" +
             kq_field_getindexedkeycontrol(f, i);
        // Recurses only where a key has a sub-field. An empty sub-field still prints "[]", so it
        // differs from a key that has none.
        if (kq_tfield *sub = kq_field_getindexedkeyfield(f, i))
            s += "[" + text(sub) + "]";
        s += ";";
    }
    return s;
}

// The result belongs to the record's field: callers do not free it, and they must fetch it again
// once the record has been given another field. The record needs a field first, which updatefield
// makes.
kq_tfield *scenefield(kq_timporter3d *r)
{
    return kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "scene");
}

std::vector<char> readfile(const char *name)
{
    // Binary mode keeps line-end translation from changing the bytes that are compared. A file
    // that cannot be opened yields an empty vector.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 32 options as they lie in the record.
std::vector<int32_t> options(const kq_timporter3d *r)
{
    // Reads 32 consecutive int32_t members, starting at optimizationlevel. The snapshot holds only
    // while the options stay together in the record, with no member of another type between them;
    // a later test also computes positions in this vector from member addresses.
    const int32_t *first = &r->optimizationlevel;
    return {first, first + 32};
}

} // namespace

// ---- options ----

TEST_F(kq_importer3d, a_new_record_takes_the_program_options)
{
    kq_timporter3d *r = kq_importer3d_new();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->xyzcenter, 1);
    EXPECT_EQ(r->ycenter, 0);
    EXPECT_EQ(r->pivotcenter, 0);
    EXPECT_EQ(r->texturecompression, 0);
    EXPECT_EQ(r->weldingsize, 32);
    EXPECT_EQ(r->ambientred, 0);
    EXPECT_EQ(r->ambientgreen, 0);
    EXPECT_EQ(r->ambientblue, 0);
    EXPECT_EQ(r->optimizationlevel, 2);
    EXPECT_EQ(r->ngonify, 2);
    EXPECT_EQ(r->scale, 256);
    EXPECT_EQ(r->quaternspeed, 256);
    EXPECT_EQ(r->radiosityattenuation, 32);
    EXPECT_EQ(r->releaselight, 1);
    EXPECT_EQ(r->smoothlight, 1);
    // Checked against the program's pack level and then against the plain number, so the test
    // fails both when the record stops following the program and when the program's default moves.
    EXPECT_EQ(r->crunch, kq_sys_getpack());
    EXPECT_EQ(r->crunch, 6);
    EXPECT_EQ(r->preserveemptyobject, 0);
    EXPECT_EQ(r->hierarchisedanimation, 0);
    EXPECT_EQ(r->usefield, 0);
    EXPECT_EQ(r->field, nullptr);
    EXPECT_STREQ(r->fieldfilename, "");
    // The five arrays exist from the start and are empty, not null, so counting their cells needs
    // no special case for a new record.
    for (kq_txarray *a : {r->mergescene, r->material, r->object, r->light, r->camera}) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(kq_xarray_getnbcell(a), 0);
    }
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, centre_and_compression_words_are_read_without_case)
{
    // A centre word switches on at most one of the three flags, and an unknown or empty word
    // switches on none. For compression, paletted gives 1, kqtc gives 2, and the other words here,
    // such as "rgb" and "dxt", give 0.
    struct {
        const char *center, *compression;
        int xyz, y, pivot, compressed;
    } cases[] = {
        {"XYZ", "rgb", 1, 0, 0, 0},   {"none", "PALETTED", 0, 0, 0, 1}, {"Y", "kqtc", 0, 1, 0, 2},
        {"pivot", "KqTc", 0, 0, 1, 2}, {"no", "dxt", 0, 0, 0, 0},        {"", "", 0, 0, 0, 0},
    };
    kq_tfield *system = kq_sys_getfield();
    for (const auto &c : cases) {
        // Stored as a file would give them, past the keys' list controls.
        kq_str_copy(system->key[kq_field_getkeyindex(system, "importer_center")].value, c.center);
        kq_str_copy(system->key[kq_field_getkeyindex(system, "importer_texturecompression")].value, c.compression);
        // The words are read when the record is made, so each case needs a new record after the
        // keys have been changed.
        kq_timporter3d *r = kq_importer3d_new();
        EXPECT_EQ(r->xyzcenter, c.xyz) << c.center;
        EXPECT_EQ(r->ycenter, c.y) << c.center;
        EXPECT_EQ(r->pivotcenter, c.pivot) << c.center;
        EXPECT_EQ(r->texturecompression, c.compressed) << c.compression;
        kq_importer3d_free(r);
    }
}

TEST_F(kq_importer3d, missing_system_keys_read_as_0)
{
    kq_tfield *system = kq_sys_getfield();
    // An empty field takes the place of the program's own, whose pointer is kept in system until
    // the end of the test.
    kq_sys_setfield(kq_field_new());
    kq_timporter3d *r = kq_importer3d_new();
    // This covers options whose usual default is not 0, such as weldingsize with 32 and crunch
    // with 6: without a key there is no built-in fallback.
    for (int32_t v : options(r))
        EXPECT_EQ(v, 0);
    kq_importer3d_free(r);
    // The temporary field is reached only through kq_sys_getfield, so it has to be freed before
    // the saved pointer is put back. The other order would free the program's own field.
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(system);
}

TEST_F(kq_importer3d, setters_store_their_own_option_unchanged_and_two_clamp)
{
    using setter = kq_timporter3d *(*)(kq_timporter3d *, int);
    // Pairs each setter with a pointer to the member it must write, so one loop can check them
    // all. A new plain setter is covered by adding one row.
    struct {
        setter set;
        int32_t kq_timporter3d::*option;
    } cases[] = {
        {kq_importer3d_scenesetoptimizationlevel, &kq_timporter3d::optimizationlevel},
        {kq_importer3d_scenesetsnap, &kq_timporter3d::snap},
        {kq_importer3d_scenesetwelding, &kq_timporter3d::welding},
        {kq_importer3d_scenesetngonify, &kq_timporter3d::ngonify},
        {kq_importer3d_scenesetoctree, &kq_timporter3d::octree},
        {kq_importer3d_scenesetweldingsize, &kq_timporter3d::weldingsize},
        {kq_importer3d_scenesetxyzcenter, &kq_timporter3d::xyzcenter},
        {kq_importer3d_scenesetycenter, &kq_timporter3d::ycenter},
        {kq_importer3d_scenesetpivotcenter, &kq_timporter3d::pivotcenter},
        {kq_importer3d_scenesettexturecompression, &kq_timporter3d::texturecompression},
        {kq_importer3d_scenesetlightraytracing, &kq_timporter3d::lightraytracing},
        {kq_importer3d_scenesetlightradiosity, &kq_timporter3d::lightradiosity},
        {kq_importer3d_scenesetfastradiosity, &kq_timporter3d::fastradiosity},
        {kq_importer3d_scenesetradiosityiteration, &kq_timporter3d::radiosityiteration},
        {kq_importer3d_scenesetradiosityradius, &kq_timporter3d::radiosityradius},
        {kq_importer3d_scenesetradiosityattenuation, &kq_timporter3d::radiosityattenuation},
        {kq_importer3d_scenesetlightmap, &kq_timporter3d::lightmap},
        {kq_importer3d_scenesetlighttesselate, &kq_timporter3d::lighttesselate},
        {kq_importer3d_scenesetscale, &kq_timporter3d::scale},
        {kq_importer3d_scenesetcameraspeed, &kq_timporter3d::cameraspeed},
        {kq_importer3d_scenesetquaternspeed, &kq_timporter3d::quaternspeed},
        {kq_importer3d_scenesetmorphspeed, &kq_timporter3d::morphspeed},
        {kq_importer3d_scenesetreleaselight, &kq_timporter3d::releaselight},
        {kq_importer3d_scenesetsmoothlight, &kq_timporter3d::smoothlight},
        {kq_importer3d_scenesetforcenormal, &kq_timporter3d::forcenormal},
        {kq_importer3d_scenesetpreserveemptyobject, &kq_timporter3d::preserveemptyobject},
        {kq_importer3d_scenesetreleasefirstframe, &kq_timporter3d::releasefirstframe},
        {kq_importer3d_scenesethierarchisedanimation, &kq_timporter3d::hierarchisedanimation},
    };
    kq_timporter3d *r = kq_importer3d_new();
    int k = 0;
    for (const auto &c : cases) {
        const std::vector<int32_t> before = options(r);
        // The values run -70000, -70001 and so on. They are negative and too large for 16 bits, so
        // a clamp or a narrowing shows, and each row has its own value, so a setter that writes a
        // neighbour's option shows too.
        const int value = -70000 - k++;
        EXPECT_EQ(c.set(r, value), r);
        EXPECT_EQ(r->*c.option, value);
        // Only that option changed.
        std::vector<int32_t> after = options(r);
        int changed = 0;
        // A comparison counts as 0 or 1, so the sum is the number of options that differ from the
        // snapshot.
        for (size_t i = 0; i < after.size(); i++)
            changed += after[i] != before[i];
        EXPECT_EQ(changed, 1) << k;
    }
    // Unlike the setters in the table, this one returns the stored level and not the record. The
    // range is 0 to 6, so 9 becomes 6 and -3 becomes 0.
    EXPECT_EQ(kq_importer3d_scenesetcrunch(r, 9), 6);
    EXPECT_EQ(r->crunch, 6);
    EXPECT_EQ(kq_importer3d_scenesetcrunch(r, -3), 0);
    EXPECT_EQ(r->crunch, 0);
    // Each colour part is clamped by itself to 0 to 255: 300 becomes 255, -5 becomes 0, and 128
    // stays.
    kq_importer3d_scenesetambientlight(r, 300, -5, 128);
    EXPECT_EQ(r->ambientred, 255);
    EXPECT_EQ(r->ambientgreen, 0);
    EXPECT_EQ(r->ambientblue, 128);
    const std::string cut(700, 'p');
    kq_importer3d_scenesettargetfile(r, cut.c_str());
    // A path that is too long is cut, not refused: of 700 characters the first 511 stay, followed
    // by the terminating zero.
    EXPECT_EQ(std::strlen(r->targetfile), 511u);
    kq_importer3d_scenesettargetworld3dfile(r, "out/level.w3d");
    EXPECT_STREQ(r->targetworld3dfile, "out/level.w3d");
    // Both marks stay 0 because the paths came from setters. Reading them from field keys sets the
    // marks to 1, as a later test shows.
    EXPECT_EQ(r->targetfilecontent, 0);
    EXPECT_EQ(r->targetworld3dfilecontent, 0);
    kq_importer3d_free(r);
}

// ---- inserts ----

TEST_F(kq_importer3d, render_names_become_short_names)
{
    // Case is ignored, and the text from the first underscore on is dropped, so "GMT_wood" gives
    // "gmt" and "gm_x_y" gives "gm". A name that is unknown, empty, or has nothing before the
    // underscore, as "_gt", becomes "m".
    struct {
        const char *render, *want;
    } plain[] = {{"gt", "gt"},   {"gourtrans", "gt"}, {"GMT_wood", "gmt"}, {"zzz", "m"},
                 {"", "m"},      {"MapAlpha", "mh"},  {"_gt", "m"},        {"gm_x_y", "gm"}};
    kq_timporter3d *r = kq_importer3d_new();
    for (const auto &c : plain) {
        kq_importer3d_objinsert(r, "o", 0, 0, 0);
        kq_importer3d_objinsertchannel(r, "t.tga", c.render, 255, 1, 2, 3);
        triangle(r, "");
        // The same name goes through the object's channel and the face's channel, so both are held
        // to one rule. The new object for each case keeps the results at channel 0 and face 0.
        kq_importer3d_faceinsertchannel(r, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, "", c.render);
        kq_timporter3dobject *o = object(r, kq_xarray_getnbcell(r->object) - 1);
        EXPECT_STREQ(o->rendername[0], c.want) << c.render;
        EXPECT_STREQ(face(o, 0)->rendername[0], c.want) << c.render;
    }
    // On channel 0 a render name that is empty or unknown falls back to the material's name:
    // "gourmap" with "zzz" gives "gm". On a later channel there is no such fallback and the result
    // is "m". A known render name wins over the material's name, and a material called just "gmt"
    // still ends as "m".
    struct {
        const char *material, *render;
        int channel;
        const char *want;
    } materials[] = {
        {"flat", "", 0, "f"},           {"gm_nullmaterial", "", 0, "gm"}, {"flat", "zzz", 1, "m"},
        {"gourmap", "zzz", 0, "gm"},    {"wood", "gt", 2, "gt"},          {"gmt", "", 0, "m"},
        {"gm_nullmaterial", "", 1, "m"}, {"GOURTRANS", "nothing", 0, "gt"},
    };
    for (const auto &c : materials) {
        // A new material for each row starts again with no channels, so the filler inserts below
        // decide exactly which channel the tested name lands on. For "wood" two fillers take
        // channels 0 and 1, and "gt" goes to 2.
        kq_importer3d_materialinsert(r, c.material);
        for (int i = 0; i < c.channel; i++)
            kq_importer3d_materialinsertchannel(r, nullptr, "", "g", 0, 0, 0, 0);
        kq_importer3d_materialinsertchannel(r, nullptr, "", c.render, 0, 0, 0, 0);
        kq_timporter3dmaterial *m = material(r, kq_xarray_getnbcell(r->material) - 1);
        EXPECT_STREQ(m->rendername[c.channel], c.want) << c.material << " " << c.render << " " << c.channel;
    }
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, materials_start_with_their_defaults_and_clamp_channel_colours)
{
    kq_timporter3d *r = kq_importer3d_new();
    // No material yet: the setters and channels change nothing.
    kq_importer3d_materialsethidden(r, 1);
    // With no material to receive them, the calls are dropped: no material is created on demand,
    // as the count of 0 shows.
    kq_importer3d_materialinsertchannel(r, nullptr, "a.tga", "gt", 1, 2, 3, 4);
    kq_importer3d_materialsetanimblock(r, 1, 1, 1);
    EXPECT_EQ(kq_xarray_getnbcell(r->material), 0);
    kq_importer3d_materialinsert(r, "wood");
    kq_timporter3dmaterial *m = material(r, 0);
    EXPECT_EQ(m->effectchannel, 3);
    EXPECT_EQ(m->smoothinggroup, 1);
    EXPECT_EQ(m->mipmap, 1);
    EXPECT_EQ(m->filtering, 1);
    EXPECT_EQ(m->compression, 1);
    EXPECT_EQ(m->used, 0);
    EXPECT_EQ(m->hidden, 0);
    // Five inserts are tried and four channels are kept; the fifth is ignored. The empty texture
    // of the second insert still uses up a channel, so the later ones are not moved down.
    for (int i = 0; i < 5; i++)
        kq_importer3d_materialinsertchannel(r, nullptr, i == 1 ? "" : "dir/wood.tga", "gt", -4, 300, 7, 256);
    EXPECT_EQ(m->nbchannel, 4);
    EXPECT_STREQ(m->texturename[0], "dir/wood.tga");
    EXPECT_STREQ(m->texturename[1], "");
    // Read on the last channel that fits. The inserted -4, 300, 7 and 256 are alpha, red, green
    // and blue, stored as 0, 255, 7 and 255.
    EXPECT_EQ(m->alpha[3], 0);
    EXPECT_EQ(m->red[3], 255);
    EXPECT_EQ(m->green[3], 7);
    EXPECT_EQ(m->blue[3], 255);
    // The animation kinds have separate flags but share one speed and one size. After both calls
    // the two flags are set, while the speed of 20 and the size of 1 by 1 come from the second
    // call.
    kq_importer3d_materialsetanimblock(r, 10, 2, 2);
    kq_importer3d_materialsetanimscroll(r, 20, 1, 1);
    EXPECT_EQ(m->animblock, 1);
    EXPECT_EQ(m->animscroll, 1);
    EXPECT_EQ(m->animwave, 0);
    EXPECT_EQ(m->animtexture, 0);
    EXPECT_EQ(m->animspeed, 20);
    EXPECT_EQ(m->animsizex, 1);
    EXPECT_EQ(m->animsizey, 1);
    kq_importer3d_materialsetparent(r, "root");
    EXPECT_STREQ(m->parentname, "root");
    using setter = void (*)(kq_timporter3d *, int);
    // Pairs each plain int setter with the material member it must write.
    struct {
        setter set;
        int32_t kq_timporter3dmaterial::*flag;
    } flags[] = {
        {kq_importer3d_materialsetcollisionid, &kq_timporter3dmaterial::collisionid},
        {kq_importer3d_materialsethidden, &kq_timporter3dmaterial::hidden},
        {kq_importer3d_materialsetlod, &kq_timporter3dmaterial::lod},
        {kq_importer3d_materialsetobjdynamic, &kq_timporter3dmaterial::objdynamic},
        {kq_importer3d_materialsetzlimitmin, &kq_timporter3dmaterial::zlimitmin},
        {kq_importer3d_materialsetzlimitmax, &kq_timporter3dmaterial::zlimitmax},
        {kq_importer3d_materialsettwosided, &kq_timporter3dmaterial::twosided},
        {kq_importer3d_materialseteffectchannel, &kq_timporter3dmaterial::effectchannel},
        {kq_importer3d_materialsetsmoothinggroup, &kq_timporter3dmaterial::smoothinggroup},
        {kq_importer3d_materialsetsmoothlight, &kq_timporter3dmaterial::smoothlight},
        {kq_importer3d_materialsetsimplelight, &kq_timporter3dmaterial::simplelight},
        {kq_importer3d_materialsetsprite, &kq_timporter3dmaterial::sprite},
        {kq_importer3d_materialsetflatlight, &kq_timporter3dmaterial::flatlight},
        {kq_importer3d_materialsetfacemap, &kq_timporter3dmaterial::facemap},
        {kq_importer3d_materialsetcubemap, &kq_timporter3dmaterial::cubemap},
        {kq_importer3d_materialsetspheremap, &kq_timporter3dmaterial::spheremap},
        {kq_importer3d_materialsetforcenormal, &kq_timporter3dmaterial::forcenormal},
        {kq_importer3d_materialsetenvlight, &kq_timporter3dmaterial::envlight},
        {kq_importer3d_materialsetenvmap, &kq_timporter3dmaterial::envmap},
        {kq_importer3d_materialsetrefmap, &kq_timporter3dmaterial::refmap},
        {kq_importer3d_materialsetabsmap, &kq_timporter3dmaterial::absmap},
        {kq_importer3d_materialsetembossbumpmap, &kq_timporter3dmaterial::embossbumpmap},
        {kq_importer3d_materialsetmipmap, &kq_timporter3dmaterial::mipmap},
        {kq_importer3d_materialsetfiltering, &kq_timporter3dmaterial::filtering},
        {kq_importer3d_materialsetcompression, &kq_timporter3dmaterial::compression},
        {kq_importer3d_materialsetdynamic, &kq_timporter3dmaterial::dynamic},
    };
    // Ties the table to its expected length, so a row that is lost or added stops the build
    // instead of quietly changing what is covered.
    static_assert(std::size(flags) == 26);
    int k = 0;
    for (const auto &c : flags) {
        // Copies the whole material before the call. The same change is then made to the copy by
        // hand, and the byte comparison fails if the setter touched anything besides its own
        // member.
        kq_timporter3dmaterial before = *m;
        c.set(r, 1000 + k);
        EXPECT_EQ(m->*c.flag, 1000 + k);
        // The increment comes last, so the setter, the check and the copy all see the same value;
        // the message below therefore counts rows from 1.
        before.*c.flag = 1000 + k++;
        EXPECT_EQ(std::memcmp(&before, m, sizeof before), 0) << k;
    }
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, objects_keep_their_flags_channels_and_keys)
{
    kq_timporter3d *r = kq_importer3d_new();
    // There is no object yet, so the setter and the animation key are dropped, and the vertex
    // insert answers null instead of making an object.
    kq_importer3d_objsethidden(r, 1);
    kq_importer3d_objinsertanimangle(r, 0, 0, 0, 1, 2, 3);
    EXPECT_EQ(kq_importer3d_vertexinsert(r, 1, 2, 3), nullptr);
    kq_importer3d_objinsert(r, "ship", 1.5f, -2.0f, 3.0f);
    kq_timporter3dobject *o = object(r, 0);
    EXPECT_STREQ(o->name, "ship");
    EXPECT_EQ(o->posy, -2.0f);
    // An object starts with effect channel 0, where a new material starts with 3.
    EXPECT_EQ(o->effectchannel, 0);
    // As with materials, the fifth channel is refused and an empty texture name still uses a
    // channel.
    for (int i = 0; i < 5; i++)
        kq_importer3d_objinsertchannel(r, i == 0 ? "" : "maps/hull.tga", "gt", 9, -1, 999, 10);
    EXPECT_EQ(o->nbchannel, 4);
    EXPECT_STREQ(o->texturename[0], "");
    EXPECT_STREQ(o->texturename[1], "maps/hull.tga");
    // The colour given was alpha 9, red -1, green 999 and blue 10, so red is raised to 0 and green
    // is cut to 255.
    EXPECT_EQ(o->red[2], 0);
    EXPECT_EQ(o->green[2], 255);
    using setter = void (*)(kq_timporter3d *, int);
    // The object counterpart of the material table. The setter sets overlap but are not the same:
    // empty and explode exist only here, mipmap and filtering only there.
    struct {
        setter set;
        int32_t kq_timporter3dobject::*flag;
    } flags[] = {
        {kq_importer3d_objsetcollisionid, &kq_timporter3dobject::collisionid},
        {kq_importer3d_objsetempty, &kq_timporter3dobject::empty},
        {kq_importer3d_objsethidden, &kq_timporter3dobject::hidden},
        {kq_importer3d_objsetlod, &kq_timporter3dobject::lod},
        {kq_importer3d_objsetdynamic, &kq_timporter3dobject::dynamic},
        {kq_importer3d_objsetzlimitmin, &kq_timporter3dobject::zlimitmin},
        {kq_importer3d_objsetzlimitmax, &kq_timporter3dobject::zlimitmax},
        {kq_importer3d_objsetexplode, &kq_timporter3dobject::explode},
        {kq_importer3d_objsettwosided, &kq_timporter3dobject::twosided},
        {kq_importer3d_objseteffectchannel, &kq_timporter3dobject::effectchannel},
        {kq_importer3d_objsetsmoothlight, &kq_timporter3dobject::smoothlight},
        {kq_importer3d_objsetsimplelight, &kq_timporter3dobject::simplelight},
        {kq_importer3d_objsetsprite, &kq_timporter3dobject::sprite},
        {kq_importer3d_objsetflatlight, &kq_timporter3dobject::flatlight},
        {kq_importer3d_objsetfacemap, &kq_timporter3dobject::facemap},
        {kq_importer3d_objsetcubemap, &kq_timporter3dobject::cubemap},
        {kq_importer3d_objsetspheremap, &kq_timporter3dobject::spheremap},
        {kq_importer3d_objsetforcenormal, &kq_timporter3dobject::forcenormal},
        {kq_importer3d_objsetenvlight, &kq_timporter3dobject::envlight},
        {kq_importer3d_objsetenvmap, &kq_timporter3dobject::envmap},
        {kq_importer3d_objsetrefmap, &kq_timporter3dobject::refmap},
        {kq_importer3d_objsetabsmap, &kq_timporter3dobject::absmap},
        {kq_importer3d_objsetembossbumpmap, &kq_timporter3dobject::embossbumpmap},
    };
    static_assert(std::size(flags) == 23);
    int k = 0;
    for (const auto &c : flags) {
        kq_timporter3dobject before = *o;
        c.set(r, 500 + k);
        before.*c.flag = 500 + k++;
        // Comparing the whole object checks the new value and the untouched members at once, which
        // is why this loop has no separate check of the flag.
        EXPECT_EQ(std::memcmp(&before, o, sizeof before), 0) << k;
    }
    kq_importer3d_objsetparent(r, "fleet");
    EXPECT_STREQ(o->parentname, "fleet");

    // Three ways to give an animation key, all stored as the same position and quaternion type in
    // the order of the calls.
    kq_importer3d_objinsertanimquatern(r, 1, 2, 3, 0.1f, 0.2f, 0.3f, 0.9f);
    kq_importer3d_objinsertanimangle(r, 4, 5, 6, 2048, 0, 100);
    kq_importer3d_objinsertanimmatrix(r, 7, 8, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    ASSERT_EQ(kq_xarray_getnbcell(o->key), 3);
    const auto *keys = static_cast<const kq_tquatern *>(kq_xarray_getptrcell(o->key));
    // The quaternion form must be stored bit for bit, so the key is compared as bytes with the
    // same numbers.
    const kq_tquatern first{1, 2, 3, 0.1f, 0.2f, 0.3f, 0.9f};
    EXPECT_EQ(std::memcmp(&keys[0], &first, sizeof first), 0);
    kq_tquatern angle{};
    // The expected key comes from the maths library's own conversion. That call gets only the
    // angles, so the position is filled in afterwards.
    kq_math_angletoquatern(&angle, 2048, 0, 100);
    angle.posx = 4;
    angle.posy = 5;
    angle.posz = 6;
    EXPECT_EQ(std::memcmp(&keys[1], &angle, sizeof angle), 0);
    kq_tquatern identity{};
    // The nine values are the identity matrix, the same ones that were inserted as the third key.
    const kq_tmatrix m{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    kq_math_matrixtoquatern(&m, &identity);
    EXPECT_EQ(keys[2].posz, 9.0f);
    EXPECT_EQ(keys[2].w, identity.w);
    EXPECT_EQ(keys[2].x, identity.x);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, faces_resolve_the_first_material_of_their_name)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_objinsert(r, "o", 0, 0, 0);
    // Before any material: index 0, and the later material does not change it.
    triangle(r, "wood");
    kq_importer3d_materialinsert(r, "stone");
    kq_importer3d_materialinsert(r, "wood");
    // A duplicate that differs only in case. The first match wins, so "Wood" must find index 1,
    // and this entry must stay unused.
    kq_importer3d_materialinsert(r, "WOOD");
    kq_timporter3dobject *o = object(r, 0);
    // An unresolved name also ends at index 0, so the index alone cannot tell a fallback from a
    // real match. The used marks do: only a real match sets one.
    EXPECT_EQ(face(o, 0)->material, 0);
    EXPECT_EQ(material(r, 1)->used, 0);
    triangle(r, "Wood");
    triangle(r, "glass");
    EXPECT_EQ(face(o, 1)->material, 1);
    // "glass" matches no material and falls back to index 0 without marking "stone" as used.
    EXPECT_EQ(face(o, 2)->material, 0);
    EXPECT_EQ(face(o, 1)->smoothinggroup, 1);
    // The face does not take this from its material, whose default effect channel is 3.
    EXPECT_EQ(face(o, 1)->effectchannel, 0);
    EXPECT_EQ(material(r, 0)->used, 0);
    EXPECT_EQ(material(r, 1)->used, 1);
    EXPECT_EQ(material(r, 2)->used, 0);
    // faceinsert appends three vertices per face.
    EXPECT_EQ(kq_xarray_getnbcell(o->vertex), 9);
    // Three faces with three vertices each make nine. Corner 2 of face 2 is vertex 2 * 3 + 2 = 8,
    // and vertex 7 is the corner of that triangle at x = 1.
    EXPECT_EQ(face(o, 2)->point[2].vertex, 8);
    EXPECT_EQ(vertex(o, 7)->x, 1.0f);
    // Indexed: every corner must be a vertex.
    for (auto c : std::vector<std::vector<int>>{{0, 1, 9}, {-1, 0, 1}, {9, 9, 9}})
        kq_importer3d_faceinsertindexed(r, c[0], c[1], c[2], "stone");
    // With nine vertices the valid corners are 0 to 8. One bad corner is enough to refuse the
    // whole face, and a refused face does not mark its material as used either.
    EXPECT_EQ(kq_xarray_getnbcell(o->face), 3);
    EXPECT_EQ(material(r, 0)->used, 0);
    // Uses both ends of the valid range, 8 and 0. The corners keep the order they were given in,
    // and "stone" is now marked as used.
    kq_importer3d_faceinsertindexed(r, 8, 0, 4, "stone");
    ASSERT_EQ(kq_xarray_getnbcell(o->face), 4);
    EXPECT_EQ(face(o, 3)->point[0].vertex, 8);
    EXPECT_EQ(face(o, 3)->point[2].vertex, 4);
    EXPECT_EQ(material(r, 0)->used, 1);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, face_channels_keep_the_bare_texture_name_and_stop_at_four)
{
    // Everything up to the last slash or backslash is dropped, then whatever lies between the
    // first and the last dot of the name: "my.wood.tga" becomes "my.tga". Dots in a directory do
    // not count, so "a.b/c/wood" gives "wood". An empty path leaves the pointer null, not an empty
    // string.
    struct {
        const char *path, *want;
    } cases[] = {{"x/my.wood.tga", "my.tga"}, {"c:\\maps\\wood.tga", "wood.tga"}, {"wood.tga", "wood.tga"},
                 {"a.b/c/wood", "wood"},       {"", nullptr}};
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_objinsert(r, "o", 0, 0, 0);
    for (const auto &c : cases) {
        triangle(r, "");
        kq_importer3d_faceinsertchannel(r, 1, 2, 3, 4, 5, 6, 10, 20, 300, -1, c.path, "gt");
        kq_timporter3dface *f = face(object(r, 0), kq_xarray_getnbcell(object(r, 0)->face) - 1);
        if (c.want == nullptr)
            EXPECT_EQ(f->texturename[0], nullptr);
        else
            EXPECT_STREQ(f->texturename[0], c.want) << c.path;
    }
    kq_timporter3dface *f = face(object(r, 0), 0);
    // The six coordinates are u and v for each corner in turn: 1,2 then 3,4 then 5,6. So corner 1
    // has u = 3 and corner 2 has v = 6.
    EXPECT_EQ(f->point[1].u[0], 3.0f);
    EXPECT_EQ(f->point[2].v[0], 6.0f);
    // The colour was alpha 10, red 20, green 300 and blue -1, and the last two are clamped.
    EXPECT_EQ(f->blue[0], 0);
    EXPECT_EQ(f->green[0], 255);
    // These go to the newest face, which already has one channel from the last case. Four more
    // would make five, so the last is refused: channel 0 still holds "gt" and channel 3 holds "g".
    for (int i = 0; i < 4; i++)
        kq_importer3d_faceinsertchannel(r, 9, 9, 9, 9, 9, 9, 1, 1, 1, 1, "t.tga", "g");
    f = face(object(r, 0), 4);
    EXPECT_EQ(f->nbchannel, 4);
    EXPECT_STREQ(f->rendername[3], "g");
    EXPECT_STREQ(f->rendername[0], "gt");
    // The twelve numbers are alpha, red, green and blue for each corner. Corner 1 gets 5, 6, 7, 8,
    // and corner 2 gets 300, -9, 10, 11, where 300 and -9 are clamped.
    kq_importer3d_facesetcolor(r, 1, 2, 3, 4, 5, 6, 7, 8, 300, -9, 10, 11);
    EXPECT_EQ(f->point[1].alpha, 5);
    EXPECT_EQ(f->point[2].alpha, 255);
    EXPECT_EQ(f->point[2].red, 0);
    // The face setters take no index; like the channels, they act on the newest face.
    kq_importer3d_facesettwosided(r, 1);
    kq_importer3d_faceseteffectchannel(r, 2);
    kq_importer3d_facesetsmoothinggroup(r, 7);
    EXPECT_EQ(f->twosided, 1);
    EXPECT_EQ(f->effectchannel, 2);
    EXPECT_EQ(f->smoothinggroup, 7);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, weights_are_cut_to_63_characters_and_mark_the_object)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_objinsert(r, "o", 0, 0, 0);
    // The object has no vertex yet, so the weight is dropped and the object must not be marked as
    // weighted.
    kq_importer3d_vertexweight(r, 5, "bone");
    kq_timporter3dobject *o = object(r, 0);
    EXPECT_EQ(o->flag, 0);
    kq_timporter3dvertex *v = kq_importer3d_vertexinsert(r, 1, 2, 3);
    ASSERT_NE(v, nullptr);
    // The weight array is made only with the first weight, so code that walks the vertices has to
    // expect null here.
    EXPECT_EQ(v->weight, nullptr);
    const std::string bone(70, 'b');
    // The bone name has 70 characters. It is cut to 63 when stored, and the weight itself is kept.
    kq_importer3d_vertexweight(r, 77, bone.c_str());
    EXPECT_EQ(o->flag, kq_importer3d_objweighted);
    v = vertex(o, 0);
    ASSERT_EQ(kq_xarray_getnbcell(v->weight), 1);
    auto *w = static_cast<kq_timporter3dweight *>(kq_xarray_getcell(v->weight, 0, 0));
    EXPECT_EQ(std::string(w->bonename), bone.substr(0, 63));
    // The bone is known only by name at this point, and the index is stored as -1.
    EXPECT_EQ(w->boneindex, -1);
    EXPECT_EQ(w->weight, 77);

    kq_importer3d_objinsert(r, "p", 0, 0, 0);
    triangle(r, "");
    // Gives one weight and bone to each corner of the newest face: 10 with "a", 20 with "b" and 30
    // with "c", which the loop below rebuilds from i.
    kq_importer3d_faceweight(r, 10, "a", 20, "b", 30, "c");
    kq_timporter3dobject *p = object(r, 1);
    EXPECT_EQ(p->flag, kq_importer3d_objweighted);
    for (int i = 0; i < 3; i++) {
        auto *cw = static_cast<kq_timporter3dweight *>(kq_xarray_getcell(vertex(p, i)->weight, 0, 0));
        // The cell is read in the checks that follow, so a missing weight has to end the test
        // here.
        ASSERT_NE(cw, nullptr);
        EXPECT_EQ(cw->weight, 10 * (i + 1));
        EXPECT_EQ(cw->bonename[0], 'a' + i);
    }
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, lights_need_an_intensity_and_cameras_become_angles)
{
    kq_timporter3d *r = kq_importer3d_new();
    // A light with an intensity of 0 or less is not stored at all, so the count stays 0 and "sun"
    // becomes cell 0.
    kq_importer3d_lightinsert(r, "off", 0, 0, 0, 0.0f, 1, 1, 1);
    kq_importer3d_lightinsert(r, "neg", 0, 0, 0, -1.0f, 1, 1, 1);
    EXPECT_EQ(kq_xarray_getnbcell(r->light), 0);
    kq_importer3d_lightinsert(r, "sun", 1, 2, 3, 0.5f, 300, -2, 64);
    ASSERT_EQ(kq_xarray_getnbcell(r->light), 1);
    auto *l = static_cast<kq_timporter3dlight *>(kq_xarray_getcell(r->light, 0, 0));
    EXPECT_STREQ(l->name, "sun");
    EXPECT_EQ(l->intensity, 0.5f);
    EXPECT_EQ(l->red, 255);
    EXPECT_EQ(l->green, 0);
    EXPECT_EQ(l->blue, 64);

    // y grows downwards: a target straight above has the smaller y.
    kq_importer3d_sceneinsertcameratarget(r, 5, 10, 5, 5, 0, 5, 33);
    // The target is straight below, at y 20 against the camera's 10, and gives -2048, while the
    // one straight above gives 2048. A quarter turn is therefore 2048 units. The last argument is
    // stored unchanged as the third angle, 33 in the first call.
    kq_importer3d_sceneinsertcameratarget(r, 5, 10, 5, 5, 20, 5, 0);
    // Angles given directly are stored as floats without wrapping, so -200 stays -200.
    kq_importer3d_sceneinsertcameraangle(r, 1, 2, 3, 100, -200, 8191);
    kq_importer3d_sceneinsertcameraquatern(r, 0, 0, 0, 0, 0, 0, 1);
    ASSERT_EQ(kq_xarray_getnbcell(r->camera), 4);
    EXPECT_EQ(camera(r, 0)->angle[0], 2048.0f);
    EXPECT_EQ(camera(r, 0)->angle[2], 33.0f);
    EXPECT_EQ(camera(r, 1)->angle[0], -2048.0f);
    EXPECT_EQ(camera(r, 2)->angle[1], -200.0f);
    EXPECT_EQ(camera(r, 2)->posz, 3.0f);
    // The identity rotation gives the angles of the identity matrix.
    kq_tmatrix identity{};
    // The expected angles come from the library's own matrix conversion, so the test does not fix
    // the numbers an identity rotation has to give.
    kq_math_matrixsetidentity(&identity);
    int want[3];
    kq_math_matrixtoanglexzy(&identity, &want[0], &want[1], &want[2]);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(camera(r, 3)->angle[i], static_cast<float>(want[i])) << i;
    // A null scene adds no entry, so code that reads the merge list does not meet one from this
    // call.
    kq_importer3d_scenemergescene(r, nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(r->mergescene), 0);
    kq_importer3d_free(r);
}

// ---- option field ----

namespace {

// A record with two materials (one given "mb" on channel 1) and one object.
kq_timporter3d *filled()
{
    kq_timporter3d *r = kq_importer3d_new();
    // The empty source name means that no field file is looked for, so the record starts without a
    // field.
    kq_importer3d_scenesetname(r, "ship", "");
    kq_importer3d_materialinsert(r, "hull");
    kq_importer3d_materialinsertchannel(r, nullptr, "maps/hull.tga", "gt", 255, 10, 20, 30);
    kq_importer3d_materialinsertchannel(r, nullptr, "", "gm", 128, 1, 2, 3);
    // Written straight into the cell, because a channel insert converts render names. "mb" is not
    // in the list of the render key's control, and the field tests count on it turning into "f"
    // there.
    kq_str_copy(material(r, 0)->rendername[1], "mb");
    // Material setters act on the newest material, so this must come before "glass" is inserted.
    // In the same way the collision id below belongs to "glass".
    kq_importer3d_materialsettwosided(r, 1);
    kq_importer3d_materialinsert(r, "glass");
    kq_importer3d_materialsetcollisionid(r, 7);
    kq_importer3d_objinsert(r, "body", 0, 0, 0);
    kq_importer3d_objsetparent(r, "root");
    kq_importer3d_objsethidden(r, 1);
    return r;
}

} // namespace

TEST_F(kq_importer3d, a_fresh_field_mirrors_the_record_without_changing_it)
{
    kq_timporter3d *r = filled();
    const std::vector<int32_t> before = options(r);
    // The record has no field yet, so this run builds one from the record. Reading keys back into
    // the record is what later runs do.
    kq_importer3d_updatefield(r);
    kq_tfield *f = kq_importer3d_getfield(r);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(names(f), "scene,materials,objects");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "scene"), "ship");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "materials"), "field>");
    EXPECT_EQ(names(scenefield(r)), "targetfile,targetworld3dfile,snap,welding,weldingsize,ngonify,octree,center,"
                                    "scale,lightraytracing,lightradiosity,fastradiosity,radiosityiteration,"
                                    "radiosityradius,radiosityattenuation,lightmap,cameraspeed,quaternspeed,"
                                    "morphspeed,ambientlight,releaselight,tolvenar_pack");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(scenefield(r), "weldingsize"), "int1limit,1,16777216");
    // The three centre flags of the record are folded into one word in the field.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(scenefield(r), "center"), "xyz");
    // The key holds four numbers: a leading 255, then red, green and blue. The edits in later
    // tests have to keep this layout.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(scenefield(r), "ambientlight"), "255,0,0,0");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(scenefield(r), "tolvenar_pack"), "6");
    kq_tfield *materials = kq_field_getnamedkeyfield(f, "materials");
    EXPECT_EQ(names(materials), "hull,glass");
    kq_tfield *hull = kq_field_getnamedkeyfield(materials, "hull");
    // The texture, render and colour keys are there for all four channels, although "hull" has
    // only two, so unused channels can be filled in through the field.
    EXPECT_EQ(names(hull), "texture0,render0,color0,texture1,render1,color1,texture2,render2,color2,texture3,"
                           "render3,color3,parent,collisionid,hidden,lod,objdynamic,twosided,smoothlight,sprite,"
                           "flatlight,facemap,cubemap,spheremap,envlight,envmap,refmap");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(hull, "texture0"), "maps/hull.tga");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(hull, "color0"), "255,10,20,30");
    // A key's control holds 63 characters: the list as written is cut there.
    EXPECT_EQ(std::string(kq_field_getnamedkeycontrol(hull, "render0")),
              std::string("list(f,ft,fa,fs,fu,g,gt,ga,gs,gu,m,mt,ma,ms,mu,mh,gm,gma,gmt,gms,gmu,gmh,bt)").substr(0, 63));
    EXPECT_STREQ(kq_field_getnamedkeyvalue(hull, "twosided"), "1");
    kq_tfield *objects = kq_field_getnamedkeyfield(f, "objects");
    EXPECT_EQ(names(objects), "body");
    kq_tfield *body = kq_field_getnamedkeyfield(objects, "body");
    EXPECT_EQ(names(body), "parent,collisionid,empty,hidden,lod,dynamic,twosided,smoothlight,sprite,flatlight,"
                           "facemap,cubemap,spheremap,envlight,envmap,refmap");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(body, "parent"), "root");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(body, "hidden"), "1");
    EXPECT_TRUE(options(r) == before);
    // The record still holds what it was given; the field normalised "mb".
    EXPECT_STREQ(material(r, 0)->rendername[1], "mb");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(hull, "render1"), "f");
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, a_second_run_changes_only_what_the_controls_normalise)
{
    kq_timporter3d *r = filled();
    // A weld value of 5 and a scale of 0 do not survive the keys' controls. They are chosen to
    // come back as 0 and 1, while ngonify 2 passes unchanged.
    kq_importer3d_scenesetwelding(r, 5);
    kq_importer3d_scenesetscale(r, 0);
    kq_importer3d_scenesetngonify(r, 2);
    kq_importer3d_scenesetambientlight(r, 255, 128, 64);
    // The flags are switched over as a pair, because the single centre word can stand for only one
    // of them. With both on, the record could not come back as it was.
    kq_importer3d_scenesetycenter(r, 1);
    kq_importer3d_scenesetxyzcenter(r, 0);
    std::vector<int32_t> want = options(r);
    // The difference of two member addresses is the option's index in the vector made by
    // options().
    want[&r->welding - &r->optimizationlevel] = 0;
    want[&r->scale - &r->optimizationlevel] = 1;
    kq_importer3d_updatefield(r);
    // The first run writes the record into a new field, and this one reads the keys back. Only now
    // do values changed by the controls reach the record.
    kq_importer3d_updatefield(r);
    EXPECT_TRUE(options(r) == want);
    EXPECT_EQ(r->ngonify, 2);
    EXPECT_EQ(r->ambientred, 255);
    EXPECT_EQ(r->ambientgreen, 128);
    EXPECT_EQ(r->ambientblue, 64);
    EXPECT_EQ(r->ycenter, 1);
    // The planted "mb" has become "f" in the record itself, while the valid "gt" beside it is
    // unchanged.
    EXPECT_STREQ(material(r, 0)->rendername[1], "f");
    EXPECT_STREQ(material(r, 0)->rendername[0], "gt");
    EXPECT_EQ(material(r, 0)->red[0], 10);
    EXPECT_EQ(material(r, 1)->collisionid, 7);
    EXPECT_STREQ(object(r, 0)->parentname, "root");
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, field_keys_reach_the_record)
{
    kq_timporter3d *r = filled();
    kq_importer3d_updatefield(r);
    kq_tfield *scene = scenefield(r);
    // The keys are edited between two updates, as a user of the field would do it. "pivot" has to
    // set one centre flag and clear the others, and the first of the four ambient numbers is not a
    // colour.
    struct {
        const char *key, *value;
    } edits[] = {{"center", "pivot"},        {"scale", "512"},     {"ambientlight", "255,1,2,3"},
                 {"targetfile", "out/a.scn"}, {"tolvenar_pack", "3"}};
    for (const auto &e : edits)
        kq_field_setnamedkeyvalue(scene, e.key, e.value);
    kq_tfield *objects = kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "objects");
    // Reaches an object option two levels down, which shows that the update reads nested fields as
    // well as the scene's own keys.
    kq_field_setnamedkeyvalue(kq_field_getnamedkeyfield(objects, "body"), "hidden", "0");
    kq_importer3d_updatefield(r);
    EXPECT_EQ(r->pivotcenter, 1);
    EXPECT_EQ(r->xyzcenter, 0);
    EXPECT_EQ(r->ycenter, 0);
    EXPECT_EQ(r->scale, 512);
    EXPECT_EQ(r->ambientgreen, 2);
    EXPECT_EQ(r->ambientblue, 3);
    EXPECT_EQ(r->crunch, 3);
    EXPECT_STREQ(r->targetfile, "out/a.scn");
    EXPECT_EQ(object(r, 0)->hidden, 0);
    // Paths read from keys are file content, until a setter gives one.
    EXPECT_EQ(r->targetfilecontent, 1);
    // This key was not edited, yet its path is marked too: reading the keys marks both paths,
    // whether or not they have changed.
    EXPECT_EQ(r->targetworld3dfilecontent, 1);
    kq_importer3d_scenesettargetfile(r, "mine.scn");
    EXPECT_EQ(r->targetfilecontent, 0);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, texts_longer_than_a_key_survive_the_field)
{
    kq_timporter3d *r = filled();
    // The path has 150 + 9 = 159 characters, more than the 127 a key value holds but fewer than
    // the record can keep.
    const std::string path = std::string(150, 'd') + "/hull.tga";
    kq_str_copy(material(r, 0)->texturename[0], path.c_str());
    kq_importer3d_scenesettargetfile(r, (std::string(140, 't') + ".scn").c_str());
    kq_importer3d_updatefield(r);
    kq_tfield *hull = kq_field_getnamedkeyfield(kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "materials"),
                                                "hull");
    EXPECT_EQ(std::strlen(kq_field_getnamedkeyvalue(hull, "texture0")), 127u);
    // This run meets a key that holds only the first 127 characters. As that is just the cut form
    // of the record's own text, the record must keep its full 159 and not take the short one.
    kq_importer3d_updatefield(r);
    EXPECT_EQ(std::string(material(r, 0)->texturename[0]), path);
    EXPECT_EQ(std::string(r->targetfile), std::string(140, 't') + ".scn");
    // A material name longer than a key name is found again by its cut.
    kq_importer3d_materialinsert(r, std::string(70, 'n').c_str());
    kq_importer3d_updatefield(r);
    kq_importer3d_updatefield(r);
    // Three keys and not four: the 70-character name is cut when the key is made and matched by
    // the same cut on the next run, so no second key appears for it.
    EXPECT_EQ(kq_field_getnbkey(kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "materials")), 3);
    // A value edited in the key is taken, however long.
    const std::string edited(127, 'e');
    // At 127 characters this value is as long as a cut one, but it differs from the start of the
    // record's path, so it counts as an edit. The pointer dates from before the last updates, so
    // the sub-field must have stayed in place.
    kq_field_setnamedkeyvalue(hull, "texture0", edited.c_str());
    kq_importer3d_updatefield(r);
    EXPECT_EQ(std::string(material(r, 0)->texturename[0]), edited);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, values_a_file_gives_out_of_range_are_clamped_on_the_way_in)
{
    kq_timporter3d *r = filled();
    kq_importer3d_updatefield(r);
    // Stored as a loaded file holds them, past the keys' controls.
    kq_tfield *scene = scenefield(r);
    // The direct copy goes round the check that setting a key makes. The level 99 must become 6,
    // and the ambient -4, 900 and 12 must become 0, 255 and 12.
    kq_str_copy(scene->key[kq_field_getkeyindex(scene, "tolvenar_pack")].value, "99");
    kq_str_copy(scene->key[kq_field_getkeyindex(scene, "ambientlight")].value, "255,-4,900,12");
    kq_tfield *hull = kq_field_getnamedkeyfield(kq_field_getnamedkeyfield(kq_importer3d_getfield(r), "materials"),
                                                "hull");
    // Only three of the four numbers are given. Alpha -1 becomes 0, red 256 becomes 255 and green
    // stays 7.
    kq_str_copy(hull->key[kq_field_getkeyindex(hull, "color0")].value, "-1,256,7");
    kq_importer3d_updatefield(r);
    EXPECT_EQ(r->crunch, 6);
    EXPECT_EQ(r->ambientred, 0);
    EXPECT_EQ(r->ambientgreen, 255);
    EXPECT_EQ(r->ambientblue, 12);
    EXPECT_EQ(material(r, 0)->alpha[0], 0);
    EXPECT_EQ(material(r, 0)->red[0], 255);
    EXPECT_EQ(material(r, 0)->green[0], 7);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, the_field_file_round_trip_is_byte_exact)
{
    kq_timporter3d *r = filled();
    kq_importer3d_scenesetambientlight(r, 255, 128, 64);
    kq_importer3d_updatefield(r);
    // Taken before saving, as the reference for what the loaded field must contain, controls and
    // nested fields included.
    const std::string written = text(kq_importer3d_getfield(r));
    ASSERT_GT(kq_field_save(kq_importer3d_getfield(r), "ship.fld"), 0);
    kq_tfield *loaded = kq_field_load("ship.fld");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(text(loaded), written);
    // Saving the loaded field again and comparing the bytes also covers what the text form does
    // not show.
    ASSERT_GT(kq_field_save(loaded, "again.fld"), 0);
    EXPECT_EQ(readfile("ship.fld"), readfile("again.fld"));
    kq_field_free(loaded);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, truncated_and_flipped_field_files_keep_the_record_in_range)
{
    kq_timporter3d *r = filled();
    kq_importer3d_updatefield(r);
    ASSERT_GT(kq_field_save(kq_importer3d_getfield(r), "good.fld"), 0);
    kq_importer3d_free(r);
    const std::vector<char> good = readfile("good.fld");
    // Makes sure that the fixed cuts below, up to 13 bytes, lie inside the file.
    ASSERT_GT(good.size(), 64u);
    std::vector<std::vector<char>> inputs;
    // The cuts give an empty file, several short starts, a third of the file, and the whole file
    // without its last byte.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{8}, size_t{13}, good.size() / 3, good.size() - 1})
        inputs.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // One bit is flipped for each input. The step of 97 is 12 * 8 + 1, so the bit moves on by one
    // each time: bit 0 at offset 0, bit 1 at 97, bit 2 at 194.
    for (size_t at = 0; at < good.size(); at += 97) {
        std::vector<char> flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        inputs.push_back(flipped);
    }
    for (const std::vector<char> &input : inputs) {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the record reads the file. Truncating keeps the tail of a longer earlier input
        // out of this one.
        std::ofstream("bad.fld", std::ios::binary | std::ios::trunc).write(input.data(),
                                                                              static_cast<std::streamsize>(input.size()));
        r = filled();
        kq_importer3d_usefield(r, 1);
        // Naming the scene is what loads "bad.fld", derived from "bad.3ds". The use flag has to be
        // set before this call, or the file is not looked at.
        kq_importer3d_scenesetname(r, "bad", "bad.3ds");
        kq_importer3d_updatefield(r);
        // A field must exist whatever the file held: when nothing could be loaded, the update
        // makes one from the record.
        ASSERT_NE(kq_importer3d_getfield(r), nullptr);
        EXPECT_GE(r->crunch, 0);
        EXPECT_LE(r->crunch, 6);
        // The sample includes a second channel and a channel that "glass" never filled, since a
        // damaged file can put values there too.
        for (int32_t c : {r->ambientred, r->ambientgreen, r->ambientblue, material(r, 0)->red[0],
                          material(r, 0)->alpha[1], material(r, 1)->blue[3]}) {
            EXPECT_GE(c, 0);
            EXPECT_LE(c, 255);
        }
        kq_importer3d_free(r);
    }
}

TEST_F(kq_importer3d, naming_the_scene_loads_the_field_file_beside_the_source)
{
    fs::create_directories("models");
    kq_tfield *f = kq_field_new();
    // The scene's name is the value of this key, and the options sit in its sub-field, so the file
    // can change both.
    kq_field_insertkey(f, "scene", "saved", "");
    kq_tfield *scene = kq_field_new();
    kq_field_insertkey(scene, "center", "pivot", "list(no,xyz,y,pivot)");
    kq_field_setnamedkeyfield(f, "scene", scene);
    ASSERT_GT(kq_field_save(f, "models/ship.fld"), 0);
    // Saved in both places, so that the cases can tell the source's own directory from the working
    // directory.
    ASSERT_GT(kq_field_save(f, "ship.fld"), 0);
    kq_field_free(f);
    // The field file takes the source's directory and its name up to the first dot, so
    // "ship.v2.3ds" leads to "ship.fld". For "boat" the name is remembered although no file
    // exists, which lets a later save create it. With the flag off or an empty source, no name is
    // set.
    struct {
        int usefield;
        const char *source;
        bool loads;
        const char *fieldfile;
    } cases[] = {
        {1, "models/ship.3ds", true, "models/ship.fld"},
        {1, "ship.3ds", true, "ship.fld"},
        {1, "ship.v2.3ds", true, "ship.fld"},
        {1, "models/boat.3ds", false, "models/boat.fld"},
        {0, "models/ship.3ds", false, ""},
        {1, "", false, ""},
    };
    for (const auto &c : cases) {
        kq_timporter3d *r = kq_importer3d_new();
        EXPECT_EQ(kq_importer3d_usefield(r, c.usefield), r);
        kq_importer3d_scenesetname(r, "ship", c.source);
        EXPECT_STREQ(r->scenename, "ship");
        EXPECT_STREQ(r->fieldfilename, c.fieldfile) << c.source;
        EXPECT_EQ(kq_importer3d_getfield(r) != nullptr, c.loads) << c.source;
        // The loaded values reach the options only through the update.
        EXPECT_EQ(r->xyzcenter, 1);
        kq_importer3d_updatefield(r);
        EXPECT_EQ(r->pivotcenter, c.loads ? 1 : 0) << c.source;
        EXPECT_EQ(r->xyzcenter, c.loads ? 0 : 1) << c.source;
        // A loaded field replaces the name given by the caller with the one from the file. Without
        // one, the update builds the field from the record and "ship" stays.
        EXPECT_STREQ(r->scenename, c.loads ? "saved" : "ship");
        kq_importer3d_free(r);
    }
}

TEST_F(kq_importer3d, inserting_the_records_own_field_changes_nothing)
{
    kq_timporter3d *r = filled();
    kq_importer3d_updatefield(r);
    kq_tfield *own = kq_importer3d_getfield(r);
    // Passing the field the record already holds must not free it first, or the record would be
    // left with a dead pointer.
    kq_importer3d_insertfield(r, own);
    ASSERT_EQ(kq_importer3d_getfield(r), own);
    // Still a live field: reading and updating it touch no freed block.
    EXPECT_EQ(names(own), "scene,materials,objects");
    kq_importer3d_updatefield(r);
    kq_tfield *other = kq_field_new();
    // The record takes over the inserted field. The test therefore frees neither the old one nor
    // the new one, and passing null afterwards leaves the record without a field.
    kq_importer3d_insertfield(r, other);
    EXPECT_EQ(kq_importer3d_getfield(r), other);
    kq_importer3d_insertfield(r, nullptr);
    EXPECT_EQ(kq_importer3d_getfield(r), nullptr);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3d, loadbitmap_falls_back_to_the_bare_file_name)
{
    kq_tbitmap *b = kq_bitmap_create("wood", 4, 2, 32);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(kq_bitmap_saveall(b, "wood.tga"), 0);
    kq_bitmap_free(b);
    // The bitmap lies only in the working directory. The first path finds it directly; the others
    // name directories and are found by what follows the last slash or backslash.
    for (const char *path : {"wood.tga", "nodir/wood.tga", "c:\\art\\wood.tga"}) {
        kq_tbitmap *got = kq_importer3d_loadbitmap(path);
        ASSERT_NE(got, nullptr) << path;
        EXPECT_EQ(kq_bitmap_getsizex(got), 4);
        // Each successful load gives the caller a bitmap to free.
        kq_bitmap_free(got);
    }
    // When the bare name is not found either, the answer is null, as it is for an empty or null
    // path.
    EXPECT_EQ(kq_importer3d_loadbitmap("nodir/none.tga"), nullptr);
    EXPECT_EQ(kq_importer3d_loadbitmap(""), nullptr);
    EXPECT_EQ(kq_importer3d_loadbitmap(nullptr), nullptr);
}

// ---- the edit menu under the scripted host ----

class kq_importer3dmenu : public kq_importer3d {
protected:
    // Entry e of the menu, or its close box, chosen a few frames on.
    void choose(int entry)
    {
        // Schedules the clicks ahead of time, starting at frame n, and moves n five frames past
        // the end of that step. Calls are therefore played in the order they are written, and all
        // must be made before the menu is opened.
        n = dialog.listselect(n, entry) + 5;
    }
    void closeselector()
    {
        // Uses the same frame counter as choose, so both kinds of step can follow one another.
        n = dialog.listcancel(n) + 5;
    }
    kq_ttestdialoghostdriver dialog{{nullptr}};
    int n = 2;
    void SetUp() override
    {
        // The base set-up has to run first, because the next line uses the host it provides.
        kq_importer3d::SetUp();
        dialog.clicker.host = host.get();
        // The probes of the dialogs' places leave nothing behind.
        kq_testdialog_listrow(0);
        kq_scratchbuffer_purge();
        // Takes the block count again after the probes, so the leak check compares with this point
        // and not with the state before them.
        blocks = liveblocks();
    }
};

TEST_F(kq_importer3dmenu, the_menu_needs_the_use_field_flag)
{
    kq_timporter3d *r = filled();
    // A quit is scheduled but must never be played: without the flag the call returns before a
    // frame is drawn, and it makes no field either.
    choose(3);
    kq_importer3d_editfield(r);
    EXPECT_EQ(host->framesbegun, 0);
    EXPECT_EQ(kq_importer3d_getfield(r), nullptr);
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3dmenu, update_rebuild_and_quit_save_the_field_where_the_name_found_it)
{
    kq_timporter3d *r = filled();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_scenesetname(r, "ship", "ship.3ds");
    // No "ship.fld" exists yet, so naming the scene only remembers where to save.
    EXPECT_EQ(kq_importer3d_getfield(r), nullptr);
    // Changed before the menu opens, so finding 300 in the saved file shows that the field was
    // built from the current record.
    kq_importer3d_scenesetscale(r, 300);
    // Update makes the field from the record, rebuild makes it anew, quit
    // updates once more and saves beside the source.
    choose(1);
    choose(2);
    choose(3);
    kq_importer3d_editfield(r);
    EXPECT_GT(host->framesbegun, 0);
    ASSERT_NE(kq_importer3d_getfield(r), nullptr);
    EXPECT_EQ(r->scale, 300);
    kq_tfield *saved = kq_field_load("ship.fld");
    ASSERT_NE(saved, nullptr);
    // The file is compared with the field the record holds afterwards, so the save must come after
    // the last update.
    EXPECT_EQ(text(saved), text(kq_importer3d_getfield(r)));
    // The -1 is the answer for a missing key, so a lost key cannot pass for a stored scale.
    EXPECT_EQ(kq_field_getnamedkeyint(kq_field_getnamedkeyfield(saved, "scene"), "scale", -1), 300);
    kq_field_free(saved);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3dmenu, a_closed_selector_ends_the_menu_and_updates_the_record)
{
    kq_timporter3d *r = filled();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_updatefield(r);
    // At this point the new scale is only in the key. It can reach the record only if closing the
    // menu runs the update.
    kq_field_setnamedkeyvalue(scenefield(r), "scale", "1024");
    closeselector();
    kq_importer3d_editfield(r);
    EXPECT_EQ(r->scale, 1024);
    // The closed selector must not stay behind in the window system.
    EXPECT_EQ(kq_winbox_getnbselect(), 0);
    // No field file was named: nothing saved.
    EXPECT_FALSE(fs::exists("ship.fld"));
    kq_importer3d_free(r);
}

// ---- lifecycle ----

namespace {

int parentcalls = 0;
void *parentseen = nullptr;
// Counts the calls and keeps the value without following it, so the test can pass any address as
// the parent.
void parentgone(void *value)
{
    parentcalls++;
    parentseen = value;
}

} // namespace

TEST_F(kq_importer3d, references_and_the_parent_callback)
{
    int owner = 0;
    kq_timporter3d *r = kq_importer3d_new();
    EXPECT_EQ(kq_importer3d_setparentclass(r, &owner, parentgone), r);
    EXPECT_EQ(kq_importer3d_getparentclass(r), &owner);
    // A new record has a count of 0, so this makes it 1. The first free only takes that reference
    // back and returns the 0 that is left; the next free destroys the record and returns -1. The
    // parent callback runs only at that point.
    EXPECT_EQ(kq_importer3d_addref(r), r);
    EXPECT_EQ(kq_importer3d_getref(r), 1);
    parentcalls = 0;
    EXPECT_EQ(kq_importer3d_free(r), 0);
    EXPECT_EQ(kq_importer3d_getref(r), 0);
    EXPECT_EQ(parentcalls, 0);
    EXPECT_EQ(kq_importer3d_free(r), -1);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(parentseen, &owner);

    // Parent value 0: no call even with a callback.
    r = kq_importer3d_new();
    kq_importer3d_setparentclass(r, nullptr, parentgone);
    kq_importer3d_free(r);
    // The count is still 1 from the record before, so no further call was made.
    EXPECT_EQ(parentcalls, 1);
}

TEST_F(kq_importer3d, a_filled_record_frees_every_block)
{
    kq_timporter3d *r = filled();
    kq_importer3d_updatefield(r);
    triangle(r, "hull");
    triangle(r, "");
    // Goes to the second face only, which leaves the first one without channels, as the check
    // further down needs.
    kq_importer3d_faceinsertchannel(r, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "a/b.tga", "gt");
    kq_importer3d_faceweight(r, 1, "x", 2, "y", 3, "z");
    kq_importer3d_objinsertanimangle(r, 0, 0, 0, 1, 2, 3);
    // An object without faces, vertices or keys, so that the free also meets empty content. It
    // comes after the face calls, since those act on the newest object.
    kq_importer3d_objinsert(r, "bare", 0, 0, 0);
    kq_importer3d_lightinsert(r, "l", 0, 0, 0, 1, 1, 1, 1);
    kq_importer3d_sceneinsertcameraangle(r, 0, 0, 0, 1, 2, 3);
    // The first face has no channel: its names are null and skipped.
    kq_timporter3dface *f = face(object(r, 0), 0);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(f->rendername[c], nullptr);
        EXPECT_EQ(f->texturename[c], nullptr);
    }
    // -1 means that the record was destroyed and not just released by one reference.
    EXPECT_EQ(kq_importer3d_free(r), -1);
    // The fixture's teardown counts the blocks left.
}

TEST_F(kq_importer3d, a_null_record_is_a_no_op_everywhere)
{
    kq_timporter3d *n = nullptr;
    // 0, where destroying a real record returns -1, so a caller can tell the two apart.
    EXPECT_EQ(kq_importer3d_free(n), 0);
    EXPECT_EQ(kq_importer3d_addref(n), nullptr);
    EXPECT_EQ(kq_importer3d_getref(n), 0);
    EXPECT_EQ(kq_importer3d_getparentclass(n), nullptr);
    EXPECT_EQ(kq_importer3d_setparentclass(n, &n, parentgone), nullptr);
    EXPECT_EQ(kq_importer3d_usefield(n, 1), nullptr);
    EXPECT_EQ(kq_importer3d_getfield(n), nullptr);
    // This setter returns a level and not the record, so null gives 0 here and not a null pointer.
    // It is also why it is missing from the table below.
    EXPECT_EQ(kq_importer3d_scenesetcrunch(n, 3), 0);
    EXPECT_EQ(kq_importer3d_vertexinsert(n, 1, 2, 3), nullptr);
    using setter = kq_timporter3d *(*)(kq_timporter3d *, int);
    for (setter s : {kq_importer3d_scenesetoptimizationlevel, kq_importer3d_scenesetsnap,
                     kq_importer3d_scenesetwelding, kq_importer3d_scenesetngonify, kq_importer3d_scenesetoctree,
                     kq_importer3d_scenesetweldingsize, kq_importer3d_scenesetxyzcenter,
                     kq_importer3d_scenesetycenter, kq_importer3d_scenesetpivotcenter,
                     kq_importer3d_scenesettexturecompression, kq_importer3d_scenesetlightraytracing,
                     kq_importer3d_scenesetlightradiosity, kq_importer3d_scenesetfastradiosity,
                     kq_importer3d_scenesetradiosityiteration, kq_importer3d_scenesetradiosityradius,
                     kq_importer3d_scenesetradiosityattenuation, kq_importer3d_scenesetlightmap,
                     kq_importer3d_scenesetlighttesselate, kq_importer3d_scenesetscale,
                     kq_importer3d_scenesetcameraspeed, kq_importer3d_scenesetquaternspeed,
                     kq_importer3d_scenesetmorphspeed, kq_importer3d_scenesetreleaselight,
                     kq_importer3d_scenesetsmoothlight, kq_importer3d_scenesetforcenormal,
                     kq_importer3d_scenesetpreserveemptyobject, kq_importer3d_scenesetreleasefirstframe,
                     kq_importer3d_scenesethierarchisedanimation})
        EXPECT_EQ(s(n, 1), nullptr);
    using flag = void (*)(kq_timporter3d *, int);
    // These setters return nothing, so there is no result to compare: the check is that each call
    // comes back without touching the null record.
    for (flag s : {kq_importer3d_materialsetcollisionid, kq_importer3d_materialsethidden,
                   kq_importer3d_materialsetlod, kq_importer3d_materialsetobjdynamic,
                   kq_importer3d_materialsetzlimitmin, kq_importer3d_materialsetzlimitmax,
                   kq_importer3d_materialsettwosided, kq_importer3d_materialseteffectchannel,
                   kq_importer3d_materialsetsmoothinggroup, kq_importer3d_materialsetsmoothlight,
                   kq_importer3d_materialsetsimplelight, kq_importer3d_materialsetsprite,
                   kq_importer3d_materialsetflatlight, kq_importer3d_materialsetfacemap,
                   kq_importer3d_materialsetcubemap, kq_importer3d_materialsetspheremap,
                   kq_importer3d_materialsetforcenormal, kq_importer3d_materialsetenvlight,
                   kq_importer3d_materialsetenvmap, kq_importer3d_materialsetrefmap,
                   kq_importer3d_materialsetabsmap, kq_importer3d_materialsetembossbumpmap,
                   kq_importer3d_materialsetmipmap, kq_importer3d_materialsetfiltering,
                   kq_importer3d_materialsetcompression, kq_importer3d_materialsetdynamic,
                   kq_importer3d_objsetcollisionid, kq_importer3d_objsetempty, kq_importer3d_objsethidden,
                   kq_importer3d_objsetlod, kq_importer3d_objsetdynamic, kq_importer3d_objsetzlimitmin,
                   kq_importer3d_objsetzlimitmax, kq_importer3d_objsetexplode, kq_importer3d_objsettwosided,
                   kq_importer3d_objseteffectchannel, kq_importer3d_objsetsmoothlight,
                   kq_importer3d_objsetsimplelight, kq_importer3d_objsetsprite, kq_importer3d_objsetflatlight,
                   kq_importer3d_objsetfacemap, kq_importer3d_objsetcubemap, kq_importer3d_objsetspheremap,
                   kq_importer3d_objsetforcenormal, kq_importer3d_objsetenvlight, kq_importer3d_objsetenvmap,
                   kq_importer3d_objsetrefmap, kq_importer3d_objsetabsmap, kq_importer3d_objsetembossbumpmap,
                   kq_importer3d_facesettwosided, kq_importer3d_faceseteffectchannel,
                   kq_importer3d_facesetsmoothinggroup})
        s(n, 1);
    using animation = void (*)(kq_timporter3d *, int, int, int);
    for (animation s : {kq_importer3d_materialsetanimblock, kq_importer3d_materialsetanimscroll,
                        kq_importer3d_materialsetanimwave, kq_importer3d_materialsetanimtexture})
        s(n, 1, 1, 1);
    kq_importer3d_scenesetname(n, "a", "a.3ds");
    kq_importer3d_scenesettargetfile(n, "a");
    kq_importer3d_scenesettargetworld3dfile(n, "a");
    kq_importer3d_scenesetambientlight(n, 1, 2, 3);
    kq_importer3d_materialinsert(n, "m");
    kq_importer3d_materialinsertchannel(n, nullptr, "t", "g", 1, 1, 1, 1);
    kq_importer3d_materialsetparent(n, "p");
    kq_importer3d_objinsert(n, "o", 0, 0, 0);
    kq_importer3d_objinsertchannel(n, "t", "g", 1, 1, 1, 1);
    kq_importer3d_objsetparent(n, "p");
    kq_importer3d_objinsertanimquatern(n, 0, 0, 0, 0, 0, 0, 1);
    kq_importer3d_objinsertanimangle(n, 0, 0, 0, 1, 2, 3);
    kq_importer3d_objinsertanimmatrix(n, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    kq_importer3d_vertexweight(n, 1, "b");
    kq_importer3d_faceinsert(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, "m");
    kq_importer3d_faceinsertindexed(n, 0, 1, 2, "m");
    kq_importer3d_faceinsertchannel(n, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "t", "g");
    kq_importer3d_faceweight(n, 1, "a", 1, "b", 1, "c");
    kq_importer3d_facesetcolor(n, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    kq_importer3d_lightinsert(n, "l", 0, 0, 0, 1, 1, 1, 1);
    kq_importer3d_sceneinsertcameraangle(n, 0, 0, 0, 1, 2, 3);
    kq_importer3d_sceneinsertcameraquatern(n, 0, 0, 0, 0, 0, 0, 1);
    kq_importer3d_sceneinsertcameratarget(n, 0, 0, 0, 1, 1, 1, 0);
    kq_importer3d_scenemergescene(n, nullptr);
    kq_importer3d_updatefield(n);
    kq_importer3d_editfield(n);
    kq_importer3d_insertfield(n, nullptr);
    // Covers the edit menu call above, which must return for a null record without drawing a
    // frame.
    EXPECT_EQ(host->framesbegun, 0);
    // A record with no material, object or face: the inserts that need one do nothing.
    kq_timporter3d *r = kq_importer3d_new();
    // Without an object there is nowhere to put a face, and the call must not create one.
    kq_importer3d_faceinsert(r, 0, 0, 0, 0, 0, 0, 0, 0, 0, "m");
    kq_importer3d_faceinsertchannel(r, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "t", "g");
    kq_importer3d_faceweight(r, 1, "a", 1, "b", 1, "c");
    kq_importer3d_objinsert(r, "o", 0, 0, 0);
    // The object now exists but has neither faces nor vertices, so the channel and the weights
    // still have nothing to attach to.
    kq_importer3d_faceinsertchannel(r, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "t", "g");
    kq_importer3d_faceweight(r, 1, "a", 1, "b", 1, "c");
    kq_importer3d_vertexweight(r, 1, "b");
    // A dropped weight must not mark the object as weighted, or later code would expect weights
    // that are not there.
    EXPECT_EQ(object(r, 0)->flag, 0);
    EXPECT_EQ(kq_xarray_getnbcell(object(r, 0)->face), 0);
    EXPECT_EQ(kq_xarray_getnbcell(r->material), 0);
    kq_importer3d_free(r);
}
