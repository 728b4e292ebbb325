/*
 * Turns a level's records into lines of the form keyword(arguments) and applies such lines to a
 * level again. Writing walks the level's lists, models first, and gives each record a block from a
 * begin line to an end line. Reading sends the lines one at a time through one reader, which
 * remembers between lines which blocks are open: a begin line finds the record by name or makes
 * it, the next lines set its properties, and the end line closes the block. Reading merges into
 * the level, so records the text does not name stay as they are. Writer and reader must agree on
 * keywords and argument order.
 */
#include "kq_baseedleveltext.h"

#include <initializer_list>
#include <string>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_zovline.h"

namespace {

// ---- writing ----

// A name between quotes; a quote inside is doubled, as the reader takes it.
std::string kq_leveltext_quote(const char *name)
{
    // A null name gives an empty pair of quotes. The name a"b comes out as "a""b".
    std::string s = "\"";
    for (const char *p = name != nullptr ? name : ""; *p != 0; p++) {
        s += *p;
        if (*p == '"')
            s += '"';
    }
    return s + '"';
}

std::string kq_leveltext_int(int value)
{
    char text[kq_str_size];
    kq_str_inttodec(text, value);
    return text;
}

std::string kq_leveltext_float(float value)
{
    char text[kq_str_size];
    kq_str_floattodec(text, value);
    return text;
}

// Joins the arguments with commas exactly as given, so text that may hold a comma or a quote must
// already have gone through kq_leveltext_quote. The keyword mass with the one argument 10 gives
// mass(10); an empty list would give the keyword and an empty pair of parentheses.
void kq_leveltext_put(kq_twbtexteditor *text, const char *keyword, std::initializer_list<std::string> arguments)
{
    std::string line = keyword;
    line += '(';
    bool first = true;
    for (const std::string &a : arguments) {
        if (!first)
            line += ',';
        line += a;
        first = false;
    }
    line += ')';
    kq_winbox_texteditorappendline(text, line.c_str());
}

void kq_leveltext_putint(kq_twbtexteditor *text, const char *keyword, int value)
{
    kq_leveltext_put(text, keyword, {kq_leveltext_int(value)});
}

void kq_leveltext_putname(kq_twbtexteditor *text, const char *keyword, const char *name)
{
    kq_leveltext_put(text, keyword, {kq_leveltext_quote(name)});
}

void kq_leveltext_putfloats(kq_twbtexteditor *text, const char *keyword, float x, float y, float z)
{
    kq_leveltext_put(text, keyword, {kq_leveltext_float(x), kq_leveltext_float(y), kq_leveltext_float(z)});
}

void kq_leveltext_putints(kq_twbtexteditor *text, const char *keyword, int x, int y, int z)
{
    kq_leveltext_put(text, keyword, {kq_leveltext_int(x), kq_leveltext_int(y), kq_leveltext_int(z)});
}

// The empty line, the begin line and the name line of a block.
void kq_leveltext_begin(kq_twbtexteditor *text, const char *kind, const char *name)
{
    // The name is written twice because the two lines do different work on reading: the begin
    // line's name finds or makes the record, and the name line then sets the name on it. Editing
    // just the name line therefore renames an existing record.
    kq_winbox_texteditorappendline(text, "");
    kq_leveltext_putname(text, (std::string("begin") + kind).c_str(), name);
    kq_leveltext_putname(text, "name", name);
}

// The end line is the bare keyword without parentheses; the reader compares just the first word of
// the line with its table.
void kq_leveltext_end(kq_twbtexteditor *text, const char *kind)
{
    kq_winbox_texteditorappendline(text, (std::string("end") + kind).c_str());
}

// The field sub-block of an object of kind; nothing without a field.
void kq_leveltext_putfield(kq_twbtexteditor *text, const char *kind, kq_tfield *field)
{
    if (field == nullptr)
        return;
    // For the kind "model" this gives beginmodelfield, which has to match the row of that kind in
    // kq_leveltext_keywords, since the reader knows the sub-block by that word alone.
    kq_leveltext_putname(text, (std::string("begin") + kind + "field").c_str(), kq_field_getname(field));
    for (int i = 0; i < kq_field_getnbkey(field); i++) {
        int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
        kq_field_getindexedkeycolor(field, i, &c1, &c2, &c3, &c4);
        // The order is fixed by kq_leveltext_fieldline: key name 1, value 2, control 3, id 4 and
        // the four colour numbers 5 to 8.
        kq_leveltext_put(text, "field",
                         {kq_leveltext_quote(kq_field_getindexedkeyname(field, i)),
                          kq_leveltext_quote(kq_field_getindexedkeyvalue(field, i)),
                          kq_leveltext_quote(kq_field_getindexedkeycontrol(field, i)),
                          kq_leveltext_int(kq_field_getindexedkeyid(field, i)), kq_leveltext_int(c1),
                          kq_leveltext_int(c2), kq_leveltext_int(c3), kq_leveltext_int(c4)});
    }
    kq_winbox_texteditorappendline(text, (std::string("end") + kind + "field").c_str());
}

// Brings any nonzero value to 1, so the text holds just 0 or 1 for the flags passed through here.
int kq_leveltext_flag(int value)
{
    return value != 0 ? 1 : 0;
}

void kq_leveltext_putmodel(kq_twbtexteditor *text, kq_tmodel *model)
{
    kq_leveltext_begin(text, "model", kq_model_getname(model));
    kq_leveltext_putint(text, "dynamiclighttype", kq_model_getdynamiclighttype(model));
    kq_leveltext_putint(text, "flagmirrorcolcylinder", kq_leveltext_flag(kq_model_getflagmirrorcolcylinder(model)));
    kq_leveltext_putint(text, "flagdynamiccolcylinder", kq_leveltext_flag(kq_model_getflagdynamiccolcylinder(model)));
    kq_leveltext_putint(text, "flagdynamiccollision", kq_leveltext_flag(kq_model_getflagdynamiccollision(model)));
    kq_leveltext_putint(text, "mass", kq_model_getmass(model));
    float height = 0, radius = 0;
    kq_model_getcolcylinder(model, &height, &radius);
    // Height comes before radius; the reader hands arguments 1 and 2 to the setter in that same
    // order.
    kq_leveltext_put(text, "colcylinder", {kq_leveltext_float(height), kq_leveltext_float(radius)});
    kq_leveltext_putfield(text, "model", kq_model_getfield(model));
    kq_leveltext_end(text, "model");
}

void kq_leveltext_putactor(kq_twbtexteditor *text, kq_tbase *base, kq_tactor *actor)
{
    kq_leveltext_begin(text, "actor", kq_actor_getname(actor));
    // The model is written by name and not by its index, so the actor finds the right model again
    // in a level whose models stand in another order.
    kq_leveltext_putname(text, "modelname", kq_actor_getmodelname(base, actor));
    kq_leveltext_putname(text, "classname", kq_actor_getclassname(actor));
    float x = 0, y = 0, z = 0;
    kq_actor_getfirstpos(actor, &x, &y, &z);
    kq_leveltext_putfloats(text, "firstpos", x, y, z);
    int ax = 0, ay = 0, az = 0;
    kq_actor_getfirstang(actor, &ax, &ay, &az);
    kq_leveltext_putints(text, "firstang", ax, ay, az);
    kq_leveltext_putfield(text, "actor", kq_actor_getfield(actor));
    kq_leveltext_end(text, "actor");
}

void kq_leveltext_putlight(kq_twbtexteditor *text, kq_tlight *light)
{
    kq_leveltext_begin(text, "light", kq_light_getname(light));
    kq_leveltext_putint(text, "enabled", kq_leveltext_flag(kq_light_isenabled(light)));
    kq_leveltext_putint(text, "projecttoworld", kq_leveltext_flag(kq_light_isworld(light)));
    kq_leveltext_putint(text, "projecttoactor", kq_leveltext_flag(kq_light_isactor(light)));
    kq_leveltext_putint(text, "projectshadow", kq_leveltext_flag(kq_light_isshadow(light)));
    float x = 0, y = 0, z = 0;
    kq_light_getfirstpos(light, &x, &y, &z);
    kq_leveltext_putfloats(text, "firstpos", x, y, z);
    kq_leveltext_put(text, "radius", {kq_leveltext_float(kq_light_getradius(light))});
    int r = 0, g = 0, b = 0;
    kq_light_getcolor(light, &r, &g, &b);
    kq_leveltext_putints(text, "color", r, g, b);
    kq_leveltext_putfield(text, "light", kq_light_getfield(light));
    kq_leveltext_end(text, "light");
}

// A shadow is known by a pair of names, sector and object, and not by one name, so
// kq_leveltext_begin does not fit. The begin line finds the record by the pair, and the target
// line takes the place of the name line of the other kinds.
void kq_leveltext_putshadow(kq_twbtexteditor *text, kq_tbase *base, int index)
{
    char sector[kq_base_namesize] = {}, object[kq_base_namesize] = {};
    kq_base_getshadowname(base, index, sector, object);
    const std::string pair[] = {kq_leveltext_quote(sector), kq_leveltext_quote(object)};
    kq_winbox_texteditorappendline(text, "");
    kq_leveltext_put(text, "beginshadow", {pair[0], pair[1]});
    kq_leveltext_put(text, "target", {pair[0], pair[1]});
    kq_leveltext_putname(text, "material", kq_base_getshadowmaterialname(base, index));
    kq_leveltext_putint(text, "render", kq_base_getshadowrender(base, index));
    float x = 0, y = 0, z = 0;
    kq_base_getshadowpos(base, index, &x, &y, &z);
    kq_leveltext_putfloats(text, "pos", x, y, z);
    int ax = 0, ay = 0, az = 0;
    kq_base_getshadowang(base, index, &ax, &ay, &az);
    kq_leveltext_putints(text, "ang", ax, ay, az);
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    kq_base_getshadowcolor(base, index, &c1, &c2, &c3, &c4);
    kq_leveltext_put(text, "color",
                     {kq_leveltext_int(c1), kq_leveltext_int(c2), kq_leveltext_int(c3), kq_leveltext_int(c4)});
    kq_leveltext_end(text, "shadow");
}

// Works from the material but names the block after the bitmap it holds. No pixels and no bitmap
// size are written, so the text alone cannot restore an image; it carries the material's settings
// for a bitmap the level already has.
void kq_leveltext_putbitmap(kq_twbtexteditor *text, kq_tmaterial3d *material)
{
    kq_leveltext_begin(text, "bitmap", kq_bitmap_getname(kq_material3d_getbitmap(material)));
    // The four type lines are written even when 0. On reading a 0 changes nothing, because the
    // begin line has already switched the animation off and the lines with a nonzero value switch
    // a type on.
    kq_leveltext_putint(text, "animationtypeblock", kq_leveltext_flag(kq_material3d_isanimationtypeblock(material)));
    kq_leveltext_putint(text, "animationtypescroll", kq_leveltext_flag(kq_material3d_isanimationtypescroll(material)));
    kq_leveltext_putint(text, "animationtypewave", kq_leveltext_flag(kq_material3d_isanimationtypewave(material)));
    kq_leveltext_putint(text, "animationtypetexture",
                        kq_leveltext_flag(kq_material3d_isanimationtypetexture(material)));
    kq_leveltext_putint(text, "animationspeed", kq_material3d_getanimationspeed(material));
    int w = 0, h = 0;
    kq_material3d_getanimationsize(material, &w, &h);
    kq_leveltext_put(text, "animationsize", {kq_leveltext_int(w), kq_leveltext_int(h)});
    kq_leveltext_putint(text, "mipmap", kq_material3d_getmipmap(material));
    kq_leveltext_putint(text, "filtering", kq_material3d_getfiltering(material));
    kq_leveltext_putint(text, "compression", kq_material3d_getcompression(material));
    kq_leveltext_putint(text, "dynamic", kq_material3d_isdynamic(material));
    kq_leveltext_end(text, "bitmap");
}

void kq_leveltext_putpath(kq_twbtexteditor *text, kq_tpath *path)
{
    kq_leveltext_begin(text, "path", kq_path_getname(path));
    kq_leveltext_putint(text, "animationspeed", static_cast<int>(kq_path_getanimationspeed(path)));
    // The keys must go out in rising order from 0: on reading, key 0 first empties the path, so
    // any key written before it would be lost.
    for (int k = 0; k < kq_path_getnbkey(path); k++) {
        float x = 0, y = 0, z = 0;
        int ax = 0, ay = 0, az = 0;
        kq_path_getkey(path, k, &x, &y, &z, &ax, &ay, &az);
        kq_leveltext_put(text, "key",
                         {kq_leveltext_int(k), kq_leveltext_float(x), kq_leveltext_float(y), kq_leveltext_float(z),
                          kq_leveltext_int(ax), kq_leveltext_int(ay), kq_leveltext_int(az)});
    }
    kq_leveltext_end(text, "path");
}

// Writes the nodes with their properties in a first pass and the links in a second. The reader
// looks up both ends of a link by name at the moment it meets the line, so a link written among
// the nodes would be dropped when its target came later in the text.
void kq_leveltext_putpathfind(kq_twbtexteditor *text, kq_tpathfind *pathfind)
{
    kq_leveltext_begin(text, "pathfind", kq_pathfind_getname(pathfind));
    const int nbnode = kq_pathfind_getnbnode(pathfind);
    for (int n = 0; n < nbnode; n++) {
        // The node line makes this node the reader's current one; the nodeid, nodepos and
        // noderadius lines carry no node name and apply to it, so they must follow directly.
        kq_leveltext_putname(text, "node", kq_pathfind_getnodename(pathfind, n));
        kq_leveltext_putint(text, "nodeid", kq_pathfind_getnodeid(pathfind, n));
        float x = 0, y = 0, z = 0;
        kq_pathfind_getnodepos(pathfind, n, &x, &y, &z);
        // The empty first argument is passed over by the reader.
        kq_leveltext_put(text, "nodepos", {"", kq_leveltext_float(x), kq_leveltext_float(y), kq_leveltext_float(z)});
        kq_leveltext_put(text, "noderadius", {kq_leveltext_float(kq_pathfind_getnoderadius(pathfind, n))});
    }
    // The inner index l counts the links of node n; kq_pathfind_getnodelink turns it into the
    // index of the target node, whose name is what gets written. The third argument, the link's
    // radius, is a quoted number.
    for (int n = 0; n < nbnode; n++)
        for (int l = 0; l < kq_pathfind_getnodenblink(pathfind, n); l++)
            kq_leveltext_put(
                text, "nodelink",
                {kq_leveltext_quote(kq_pathfind_getnodename(pathfind, n)),
                 kq_leveltext_quote(kq_pathfind_getnodename(pathfind, kq_pathfind_getnodelink(pathfind, n, l))),
                 kq_leveltext_quote(kq_leveltext_float(kq_pathfind_getnodelinkradius(pathfind, n, l)).c_str())});
    kq_leveltext_end(text, "pathfind");
}

void kq_leveltext_puteventbox(kq_twbtexteditor *text, kq_teventbox *box)
{
    kq_leveltext_begin(text, "eventbox", kq_eventbox_getname(box));
    // The flag goes out as a quoted number here, unlike the flags of lights and models. The reader
    // fetches an argument as text before it converts it to an integer.
    kq_leveltext_putname(text, "enabled", kq_leveltext_int(kq_leveltext_flag(kq_eventbox_isenabled(box))).c_str());
    float x = 0, y = 0, z = 0;
    kq_eventbox_getfirstpos(box, &x, &y, &z);
    kq_leveltext_putfloats(text, "firstpos", x, y, z);
    kq_leveltext_putint(text, "type", kq_eventbox_gettype(box));
    kq_leveltext_put(text, "radius", {kq_leveltext_float(kq_eventbox_getradius(box))});
    // The variables of the position are used again for the size, which is why firstpos has to be
    // written before this call.
    kq_eventbox_getsize(box, &x, &y, &z);
    kq_leveltext_putfloats(text, "size", x, y, z);
    int ax = 0, ay = 0, az = 0;
    kq_eventbox_getang(box, &ax, &ay, &az);
    kq_leveltext_putints(text, "angle", ax, ay, az);
    kq_leveltext_putint(text, "collisionid", kq_eventbox_getcollisionid(box));
    kq_leveltext_putfield(text, "eventbox", kq_eventbox_getfield(box));
    kq_leveltext_end(text, "eventbox");
}

void kq_leveltext_putbundle(kq_twbtexteditor *text, kq_tbase *base, int index)
{
    kq_leveltext_begin(text, "bundle", kq_base_getbundlename(base, index));
    kq_leveltext_putname(text, "type", kq_base_getbundletype(base, index));
    kq_leveltext_putint(text, "crunch", kq_base_getbundlecrunch(base, index));
    kq_leveltext_putfield(text, "bundle", kq_base_getbundlefield(base, index));
    kq_leveltext_end(text, "bundle");
}

// ---- reading ----

enum kq_eleveltextkind {
    // The values index both the reader's block array and kq_leveltext_keywords, and their order is
    // the order in which a line is offered to the kinds. The count must stay last. The switches
    // below treat any kind they do not list as a bundle, so a new kind needs its own case in them
    // as well as a table row.
    kq_leveltext_model,
    kq_leveltext_actor,
    kq_leveltext_light,
    kq_leveltext_shadow,
    kq_leveltext_bitmap,
    kq_leveltext_path,
    kq_leveltext_pathfind,
    kq_leveltext_eventbox,
    kq_leveltext_bundle,
    kq_leveltext_nbkind
};

// Each kind's begin and end keywords and those of its field sub-block, in
// the order the reader tries the kinds.
struct kq_tleveltextkeywords {
    // Kinds without a field sub-block have nothing useful in the last two members;
    // kq_leveltext_hasfield keeps the reader from looking at them.
    const char *begin, *end, *beginfield, *endfield;
};
// The rows must stand in the order of the enum. One row too many does not compile, but one too few
// does and leaves null keywords in the last row.
constexpr kq_tleveltextkeywords kq_leveltext_keywords[kq_leveltext_nbkind] = {
    {"beginmodel", "endmodel", "beginmodelfield", "endmodelfield"},
    {"beginactor", "endactor", "beginactorfield", "endactorfield"},
    {"beginlight", "endlight", "beginlightfield", "endlightfield"},
    {"beginshadow", "endshadow", "", ""},
    {"beginbitmap", "endbitmap", "", ""},
    {"beginpath", "endpath", "", ""},
    {"beginpathfind", "endpathfind", "", ""},
    {"begineventbox", "endeventbox", "begineventboxfield", "endeventboxfield"},
    {"beginbundle", "endbundle", "beginbundlefield", "endbundlefield"},
};

// The block of one kind open at the moment. An actor that could not be
// made leaves its block open with no object, so its lines go nowhere.
struct kq_tleveltextblock {
    // True from the begin line to the end line even if there is no record, so that the block still
    // takes its lines away from the kinds tried after it.
    bool open = false;
    void *object = nullptr; // the record, for the kinds listed by pointer
    // Starts at -1 because 0 is a valid index; kq_leveltext_hasobject takes a negative index as no
    // record.
    int index = -1;         // shadows and bundles, listed inline
    // The field of the record being read. It belongs to the record once attached, so closing the
    // block drops this pointer without freeing anything.
    kq_tfield *field = nullptr;
    // While this is true the end keyword of the block itself is not acted on, so the sub-block has
    // to be closed first.
    bool fieldopen = false;
    int key = -1; // the field key the last field line named
};

// The whole state of one reading, kept from line to line. There is one block per kind, not a
// stack, so blocks of different kinds can be open together but two of the same kind cannot.
struct kq_tleveltextreader {
    kq_tbase *base = nullptr;
    kq_tleveltextblock block[kq_leveltext_nbkind];
    int node = -1; // the current node of the open pathfind block
    // Borrowed for the time one line is handled; text() reads the arguments out of it on demand.
    const char *line = nullptr;
    char word[kq_str_size] = {};
    // The one buffer behind text(). The next call of text(), integer() or real() overwrites it, so
    // a returned pointer is good only until then, and a text needed longer has to be copied.
    char arg[kq_str_size] = {};

    // Argument n (from 1) as text: empty when missing.
    const char *text(int n)
    {
        if (kq_zov_getfield(arg, line, n) < 0)
            arg[0] = 0;
        return arg;
    }
    // The conversion is finished before the call returns, so several integer() or real() calls may
    // stand in one argument list whatever order the compiler evaluates them in. Two text() calls
    // in one list would both point at the same buffer.
    int integer(int n) { return kq_str_dectoint(text(n)); }
    float real(int n) { return kq_str_dectofloat(text(n)); }
    bool is(const char *keyword) const { return kq_str_cmpcase(word, keyword) == 0; }
};

// Objects are found by name or made; the new block's object is null when
// it could not be made.
void kq_leveltext_open(kq_tleveltextreader &r, int kind)
{
    kq_tbase *base = r.base;
    kq_tleveltextblock &b = r.block[kind];
    // Starts from a blank state, so no index, field or open sub-block is carried over from an
    // earlier block of this kind.
    b = kq_tleveltextblock{};
    b.open = true;
    // Copied because the shadow case reads argument 2 into the same buffer while it still needs
    // argument 1.
    std::string name = r.text(1);
    switch (kind) {
    case kq_leveltext_model: {
        kq_tmodel *model = kq_base_getnamedmodel(base, name.c_str());
        if (model == nullptr)
            model = kq_base_getindexedmodel(base, kq_base_insertmodel(base, name.c_str()));
        b.object = model;
        break;
    }
    case kq_leveltext_actor: {
        // An existing actor is edited in place. A new one is made with zeros for its numbers, and
        // its modelname, firstpos and firstang lines then supply the real values.
        kq_tactor *actor = kq_base_getnamedactor(base, name.c_str());
        if (actor == nullptr)
            actor = kq_base_getindexedactor(base, kq_base_insertactor(base, name.c_str(), 0, 0, 0, 0, 0, 0, 0));
        if (actor == nullptr)
            kq_winbox_printconsol(
                ("kq_baseed_importlevel() warning: no model for actor " + name + ", its block is skipped.").c_str());
        b.object = actor;
        break;
    }
    case kq_leveltext_light: {
        kq_tlight *light = kq_base_getnamedlight(base, name.c_str());
        if (light == nullptr)
            light = kq_base_getindexedlight(base, kq_base_insertlight(base, name.c_str()));
        b.object = light;
        break;
    }
    case kq_leveltext_shadow: {
        std::string object = r.text(2);
        // The insert call's result is not used; looking the pair up again gives the index, which
        // stays negative if no such shadow came into being, and the block's lines are then
        // skipped.
        b.index = kq_base_getshadowindex(base, name.c_str(), object.c_str());
        if (b.index < 0) {
            kq_base_insertshadow(base, name.c_str(), object.c_str());
            b.index = kq_base_getshadowindex(base, name.c_str(), object.c_str());
        }
        break;
    }
    case kq_leveltext_bitmap: {
        kq_tmaterial3d *material = kq_base_getnamedbitmapmaterial3d(base, name.c_str());
        if (material == nullptr) {
            // The text has no size for the bitmap, so one missing from the level is made with the
            // fixed numbers 256, 256 and 16.
            kq_tbitmap *bitmap = kq_bitmap_create(name.c_str(), 256, 256, 16);
            kq_bitmap_setname(bitmap, name.c_str());
            const int index = kq_base_insertbitmap(base, bitmap);
            // The level did not take the bitmap, so it is still ours to free.
            if (index < 0)
                kq_bitmap_free(bitmap);
            material = kq_base_getindexedbitmapmaterial3d(base, index);
        }
        // The block's animation lines set the type afresh.
        kq_material3d_disableanimation(material);
        b.object = material;
        break;
    }
    case kq_leveltext_path: {
        kq_tpath *path = kq_base_getnamedpath(base, name.c_str());
        // Made only when the lookup fails. Once inserted the path belongs to the level; if the
        // insert is refused it is freed here and the pointer cleared, which leaves the block open
        // without a record so that its lines are ignored. Pathfinds and event boxes follow the
        // same pattern.
        if (path == nullptr && (path = kq_path_new()) != nullptr) {
            kq_path_setname(path, name.c_str());
            if (kq_base_insertpath(base, path) < 0) {
                kq_path_free(path);
                path = nullptr;
            }
        }
        b.object = path;
        break;
    }
    case kq_leveltext_pathfind: {
        kq_tpathfind *pathfind = kq_base_getnamedpathfind(base, name.c_str());
        if (pathfind == nullptr && (pathfind = kq_pathfind_new()) != nullptr) {
            kq_pathfind_setname(pathfind, name.c_str());
            if (kq_base_insertpathfind(base, pathfind) < 0) {
                kq_pathfind_free(pathfind);
                pathfind = nullptr;
            }
        }
        // The block's link lines rebuild the links.
        if (pathfind != nullptr)
            kq_pathfind_unlinkall(pathfind);
        b.object = pathfind;
        // No node is current until the first node line, so the last node of an earlier pathfind
        // block cannot be changed by mistake.
        r.node = -1;
        break;
    }
    case kq_leveltext_eventbox: {
        kq_teventbox *box = kq_base_getnamedeventbox(base, name.c_str());
        if (box == nullptr && (box = kq_eventbox_new()) != nullptr) {
            kq_eventbox_setname(box, name.c_str());
            if (kq_base_inserteventbox(base, box) < 0) {
                kq_eventbox_free(box);
                box = nullptr;
            }
        }
        b.object = box;
        break;
    }
    default: {
        // Bundles are addressed by index instead of pointer, so the index alone tells whether
        // there is a record; a negative one from the insert makes the block skip its lines.
        b.index = kq_base_getnamedbundle(base, name.c_str());
        if (b.index < 0)
            b.index = kq_base_insertbundle(base, name.c_str());
        break;
    }
    }
}

// Needs a block whose record exists and a kind that kq_leveltext_hasfield accepts;
// kq_leveltext_blockline checks both before any line gets here. The default case stands for
// bundles.
kq_tfield *kq_leveltext_getfield(kq_tleveltextreader &r, int kind)
{
    const kq_tleveltextblock &b = r.block[kind];
    switch (kind) {
    case kq_leveltext_model:
        return kq_model_getfield(static_cast<kq_tmodel *>(b.object));
    case kq_leveltext_actor:
        return kq_actor_getfield(static_cast<kq_tactor *>(b.object));
    case kq_leveltext_light:
        return kq_light_getfield(static_cast<kq_tlight *>(b.object));
    case kq_leveltext_eventbox:
        return kq_eventbox_getfield(static_cast<kq_teventbox *>(b.object));
    default:
        return kq_base_getbundlefield(r.base, b.index);
    }
}

// The counterpart of kq_leveltext_getfield; the two must cover the same kinds, because the caller
// sets a field and then reads it back to see whether it was taken.
void kq_leveltext_setfield(kq_tleveltextreader &r, int kind, kq_tfield *field)
{
    const kq_tleveltextblock &b = r.block[kind];
    switch (kind) {
    case kq_leveltext_model:
        kq_model_setfield(static_cast<kq_tmodel *>(b.object), field);
        break;
    case kq_leveltext_actor:
        kq_actor_setfield(static_cast<kq_tactor *>(b.object), field);
        break;
    case kq_leveltext_light:
        kq_light_setfield(static_cast<kq_tlight *>(b.object), field);
        break;
    case kq_leveltext_eventbox:
        kq_eventbox_setfield(static_cast<kq_teventbox *>(b.object), field);
        break;
    default:
        kq_base_setbundlefield(r.base, b.index, field);
        break;
    }
}

// Lists the kinds that own a field sub-block. It has to agree with the filled rows of the keyword
// table and with the cases of the getter and setter above.
bool kq_leveltext_hasfield(int kind)
{
    return kind == kq_leveltext_model || kind == kq_leveltext_actor || kind == kq_leveltext_light ||
           kind == kq_leveltext_eventbox || kind == kq_leveltext_bundle;
}

bool kq_leveltext_hasobject(const kq_tleveltextreader &r, int kind)
{
    // Records listed by pointer leave the index at -1, while shadows and bundles leave the pointer
    // null, so one test serves both sorts.
    const kq_tleveltextblock &b = r.block[kind];
    return b.object != nullptr || b.index >= 0;
}

// A line of a field sub-block, or its begin line: true when it was one.
bool kq_leveltext_fieldline(kq_tleveltextreader &r, int kind)
{
    kq_tleveltextblock &b = r.block[kind];
    if (r.is(kq_leveltext_keywords[kind].beginfield)) {
        // A field the record already has is kept and its keys are merged: keys the text names are
        // overwritten or added, the others remain.
        b.field = kq_leveltext_getfield(r, kind);
        if (b.field == nullptr && (b.field = kq_field_new()) != nullptr) {
            kq_leveltext_setfield(r, kind, b.field);
            // A holder that refused it leaves it with nobody.
            if (kq_leveltext_getfield(r, kind) != b.field) {
                kq_field_free(b.field);
                b.field = nullptr;
            }
        }
        kq_field_setname(b.field, r.text(1));
        b.fieldopen = b.field != nullptr;
        b.key = -1;
        return true;
    }
    // Without an open sub-block the line belongs to the record itself, so the caller goes on with
    // it.
    if (!b.fieldopen)
        return false;
    if (r.is(kq_leveltext_keywords[kind].endfield)) {
        b.fieldopen = false;
        return true;
    }
    // Other words inside the sub-block are not swallowed but go back to the caller, so a property
    // line such as mass still reaches the model from there.
    if (!r.is("field"))
        return false;
    std::string name = r.text(1);
    int key = kq_field_getkeyindex(b.field, name.c_str());
    // A missing key is inserted with an empty value and control, then filled by the same calls
    // that update an existing one.
    if (key < 0)
        key = kq_field_insertkey(b.field, name.c_str(), "", "");
    // The key could not be made. The line still counts as handled, so it is not offered to the
    // record's own properties.
    if (key < 0)
        return true;
    // The control first: the value is then kept under the control it came with.
    kq_field_setindexedkeycontrol(b.field, key, r.text(3));
    kq_field_setindexedkeyvalue(b.field, key, r.text(2));
    kq_field_setindexedkeyid(b.field, key, r.integer(4));
    kq_field_setindexedkeycolor(b.field, key, r.integer(5), r.integer(6), r.integer(7), r.integer(8));
    b.key = key;
    return true;
}

// The highest key index a path line may name: 65535 is accepted and 65536 refused, which limits
// the growth caused by reading to 65536 keys.
constexpr int kq_leveltext_maxkey = 65535;

// Each property line stands on its own, so their order in the block is free and a property left
// out keeps its present value. A word that matches nothing is ignored without a warning, as in the
// other line functions below.
void kq_leveltext_modelline(kq_tleveltextreader &r, kq_tmodel *model)
{
    if (r.is("name"))
        kq_model_setname(model, r.text(1));
    else if (r.is("dynamiclighttype"))
        kq_model_setdynamiclighttype(model, r.integer(1));
    else if (r.is("flagmirrorcolcylinder"))
        kq_model_setflagmirrorcolcylinder(model, r.integer(1));
    else if (r.is("flagdynamiccolcylinder"))
        kq_model_setflagdynamiccolcylinder(model, r.integer(1));
    else if (r.is("flagdynamiccollision"))
        kq_model_setflagdynamiccollision(model, r.integer(1));
    else if (r.is("mass"))
        kq_model_setmass(model, r.integer(1));
    else if (r.is("colcylinder"))
        kq_model_setcolcylinder(model, r.real(1), r.real(2));
}

void kq_leveltext_actorline(kq_tleveltextreader &r, kq_tactor *actor)
{
    if (r.is("name")) {
        kq_actor_setname(actor, r.text(1));
    } else if (r.is("modelname")) {
        // An unknown model name leaves the actor with the model it has. The name is looked up at
        // once, so the model's block has to come before the actor's in the text.
        kq_tmodel *model = kq_base_getnamedmodel(r.base, r.text(1));
        if (model != nullptr)
            kq_actor_setmodelindex(r.base, actor, kq_base_getmodelindex(r.base, model));
    } else if (r.is("classname")) {
        kq_actor_setclassname(actor, r.text(1));
    } else if (r.is("firstpos")) {
        kq_actor_setfirstpos(actor, r.real(1), r.real(2), r.real(3));
    } else if (r.is("firstang")) {
        kq_actor_setfirstang(actor, r.integer(1), r.integer(2), r.integer(3));
    }
}

void kq_leveltext_lightline(kq_tleveltextreader &r, kq_tlight *light)
{
    if (r.is("name")) {
        kq_light_setname(light, r.text(1));
    } else if (r.is("enabled")) {
        // Both values act: 1 calls the enabling function and 0 the disabling one, so reading can
        // also turn off what is on in the level. The three project flags below work the same way.
        r.integer(1) != 0 ? kq_light_enable(light) : kq_light_disable(light);
    } else if (r.is("projecttoworld")) {
        r.integer(1) != 0 ? kq_light_setworld(light) : kq_light_unsetworld(light);
    } else if (r.is("projecttoactor")) {
        r.integer(1) != 0 ? kq_light_setactor(light) : kq_light_unsetactor(light);
    } else if (r.is("projectshadow")) {
        r.integer(1) != 0 ? kq_light_setshadow(light) : kq_light_unsetshadow(light);
    } else if (r.is("firstpos")) {
        kq_light_setfirstpos(light, r.real(1), r.real(2), r.real(3));
    } else if (r.is("radius")) {
        kq_light_setradius(light, r.real(1));
    } else if (r.is("color")) {
        kq_light_setcolor(light, r.integer(1), r.integer(2), r.integer(3));
    }
}

// The index is taken by reference because the target line may move it, and the lines after that
// must use the new one. If the pair is not found after the rename the index turns negative, and
// the rest of the block is skipped up to endshadow.
void kq_leveltext_shadowline(kq_tleveltextreader &r, int &index)
{
    kq_tbase *base = r.base;
    if (r.is("target")) {
        // Both names are copied first, since the second read overwrites the buffer of the first
        // and both are needed again for the lookup.
        std::string sector = r.text(1), object = r.text(2);
        kq_base_setshadowname(base, index, sector.c_str(), object.c_str());
        // A rename may drop another entry of the same pair: found again.
        index = kq_base_getshadowindex(base, sector.c_str(), object.c_str());
    } else if (r.is("material")) {
        kq_base_setshadowmaterialname(base, index, r.text(1));
    } else if (r.is("render")) {
        kq_base_setshadowrender(base, index, r.integer(1));
    } else if (r.is("pos")) {
        kq_base_setshadowpos(base, index, r.real(1), r.real(2), r.real(3));
    } else if (r.is("ang")) {
        kq_base_setshadowang(base, index, r.integer(1), r.integer(2), r.integer(3));
    } else if (r.is("color")) {
        kq_base_setshadowcolor(base, index, r.integer(1), r.integer(2), r.integer(3), r.integer(4));
    }
}

void kq_leveltext_bitmapline(kq_tleveltextreader &r, kq_tmaterial3d *material)
{
    // Sets the name on the bitmap, not on the material that holds it.
    if (r.is("name"))
        kq_bitmap_setname(kq_material3d_getbitmap(material), r.text(1));
    else if (r.is("animationtypeblock") && r.integer(1) != 0)
        kq_material3d_setanimationtypeblock(material);
    else if (r.is("animationtypescroll") && r.integer(1) != 0)
        kq_material3d_setanimationtypescroll(material);
    else if (r.is("animationtypewave") && r.integer(1) != 0)
        kq_material3d_setanimationtypewave(material);
    else if (r.is("animationtypetexture") && r.integer(1) != 0)
        kq_material3d_setanimationtypetexture(material);
    else if (r.is("animationspeed"))
        kq_material3d_setanimationspeed(material, r.integer(1));
    else if (r.is("animationsize"))
        kq_material3d_setanimationsize(material, r.integer(1), r.integer(2));
    else if (r.is("mipmap"))
        kq_material3d_setmipmap(material, r.integer(1));
    else if (r.is("filtering"))
        kq_material3d_setfiltering(material, r.integer(1));
    else if (r.is("compression"))
        kq_material3d_setcompression(material, r.integer(1));
    else if (r.is("dynamic"))
        kq_material3d_setdynamic(material, r.integer(1));
}

void kq_leveltext_pathline(kq_tleveltextreader &r, kq_tpath *path)
{
    if (r.is("name")) {
        kq_path_setname(path, r.text(1));
    } else if (r.is("animationspeed")) {
        kq_path_setanimationspeed(path, static_cast<uint32_t>(r.integer(1)));
    } else if (r.is("key")) {
        // Indexes may skip ahead. With 2 keys present, key 4 inserts a block of 4 + 1 - 2 = 3 keys
        // at position 2 and then sets the last of them; keys 2 and 3 wait for lines of their own.
        const int key = r.integer(1);
        // Every key below it is made: a stray large index would fill memory.
        if (key < 0 || key > kq_leveltext_maxkey) {
            kq_winbox_printconsol(
                ("kq_baseed_importlevel() warning: path key index out of range: " + kq_leveltext_int(key)).c_str());
            return;
        }
        // Key 0 marks a fresh list, so reading 3 keys into a path that had 5 leaves 3. A text
        // without key 0 changes or extends the keys already there.
        if (key == 0)
            kq_path_deleteall(path);
        // The missing keys in one block: one by one would move the array
        // once per key.
        if (path->nbkey <= key &&
            kq_array_insertblock(&path->nbkey, reinterpret_cast<void **>(&path->key), sizeof(kq_tquatern),
                                 path->nbkey, key + 1 - path->nbkey) == nullptr)
            return;
        // Argument 1 was the index, so the position is in 2 to 4 and the angles in 5 to 7.
        kq_path_setkey(path, key, r.real(2), r.real(3), r.real(4), r.integer(5), r.integer(6), r.integer(7));
    }
}

void kq_leveltext_pathfindline(kq_tleveltextreader &r, kq_tpathfind *pathfind)
{
    if (r.is("name")) {
        kq_pathfind_setname(pathfind, r.text(1));
    } else if (r.is("node")) {
        std::string name = r.text(1);
        // A known name selects the existing node and its properties are updated; nodes the text
        // does not name are kept.
        r.node = kq_pathfind_getnamednode(pathfind, name.c_str());
        if (r.node < 0) {
            kq_pathfind_insertnode(pathfind);
            // A new node is expected at the end of the list, so its index is the count less one:
            // with 4 nodes after the insert it is 3.
            r.node = kq_pathfind_getnbnode(pathfind) - 1;
            kq_pathfind_setnodename(pathfind, r.node, name.c_str());
        }
    } else if (r.is("nodeid")) {
        // Ignored while no node line has come yet in this block; the position and radius lines
        // have the same guard.
        if (r.node >= 0)
            kq_pathfind_setnodeid(pathfind, r.node, r.integer(1));
    } else if (r.is("nodepos")) {
        if (r.node >= 0)
            kq_pathfind_setnodepos(pathfind, r.node, r.real(1), r.real(2), r.real(3));
    } else if (r.is("noderadius")) {
        if (r.node >= 0)
            kq_pathfind_setnoderadius(pathfind, r.node, r.real(1));
    } else if (r.is("nodelink")) {
        // The two reads may share the buffer because each name is turned into an index before the
        // next one is fetched. A link with an unknown end is dropped without a message.
        const int from = kq_pathfind_getnamednode(pathfind, r.text(1));
        const int to = kq_pathfind_getnamednode(pathfind, r.text(2));
        if (from >= 0 && to >= 0)
            kq_pathfind_linknode(pathfind, from, to, r.real(3));
    }
}

void kq_leveltext_eventboxline(kq_tleveltextreader &r, kq_teventbox *box)
{
    if (r.is("name")) {
        kq_eventbox_setname(box, r.text(1));
    } else if (r.is("enabled")) {
        r.integer(1) != 0 ? kq_eventbox_enable(box) : kq_eventbox_disable(box);
    } else if (r.is("firstpos")) {
        kq_eventbox_setfirstpos(box, r.real(1), r.real(2), r.real(3));
    } else if (r.is("type")) {
        kq_eventbox_settype(box, r.integer(1));
    } else if (r.is("radius")) {
        kq_eventbox_setradius(box, r.real(1));
    } else if (r.is("size")) {
        kq_eventbox_setsize(box, r.real(1), r.real(2), r.real(3));
    } else if (r.is("angle")) {
        kq_eventbox_setang(box, r.integer(1), r.integer(2), r.integer(3));
    } else if (r.is("collisionid")) {
        kq_eventbox_setcollisionid(box, r.integer(1));
    }
}

// Takes the index by value, unlike the shadow lines, because no line here changes which bundle the
// block stands for.
void kq_leveltext_bundleline(kq_tleveltextreader &r, int index)
{
    if (r.is("name"))
        kq_base_setbundlename(r.base, index, r.text(1));
    else if (r.is("type"))
        kq_base_setbundletype(r.base, index, r.text(1));
    else if (r.is("crunch"))
        kq_base_crunchbundle(r.base, index, r.integer(1));
}

// A line of the open block of kind.
void kq_leveltext_blockline(kq_tleveltextreader &r, int kind)
{
    // The order of the tests matters: first whether there is a record, then the field sub-block,
    // then the end keyword, and the record's own properties last.
    kq_tleveltextblock &b = r.block[kind];
    // Tested again for each line and not just at the begin line, because a shadow can lose its
    // index in the middle of a block.
    if (!kq_leveltext_hasobject(r, kind)) {
        // A block without its object takes its lines up to its end.
        if (r.is(kq_leveltext_keywords[kind].end))
            b = kq_tleveltextblock{};
        return;
    }
    if (kq_leveltext_hasfield(kind) && kq_leveltext_fieldline(r, kind))
        return;
    // An end keyword that comes while the sub-block is still open falls through and is ignored, so
    // a missing endmodelfield keeps the model block open and it goes on taking lines.
    if (!b.fieldopen && r.is(kq_leveltext_keywords[kind].end)) {
        if (kind == kq_leveltext_pathfind) {
            // Runs once, after all nodes and links of the block have been read, and nowhere else
            // in the reading; a pathfind block therefore needs its endpathfind line.
            kq_pathfind_buildway(static_cast<kq_tpathfind *>(b.object));
            r.node = -1;
        }
        b = kq_tleveltextblock{};
        return;
    }
    switch (kind) {
    case kq_leveltext_model:
        kq_leveltext_modelline(r, static_cast<kq_tmodel *>(b.object));
        break;
    case kq_leveltext_actor:
        kq_leveltext_actorline(r, static_cast<kq_tactor *>(b.object));
        break;
    case kq_leveltext_light:
        kq_leveltext_lightline(r, static_cast<kq_tlight *>(b.object));
        break;
    case kq_leveltext_shadow:
        kq_leveltext_shadowline(r, b.index);
        break;
    case kq_leveltext_bitmap:
        kq_leveltext_bitmapline(r, static_cast<kq_tmaterial3d *>(b.object));
        break;
    case kq_leveltext_path:
        kq_leveltext_pathline(r, static_cast<kq_tpath *>(b.object));
        break;
    case kq_leveltext_pathfind:
        kq_leveltext_pathfindline(r, static_cast<kq_tpathfind *>(b.object));
        break;
    case kq_leveltext_eventbox:
        kq_leveltext_eventboxline(r, static_cast<kq_teventbox *>(b.object));
        break;
    default:
        kq_leveltext_bundleline(r, b.index);
        break;
    }
}

// Gives a line to at most one kind. Lines outside any open block that are not begin lines have no
// effect.
void kq_leveltext_line(kq_tleveltextreader &r, const char *line)
{
    r.line = line;
    // A line without a first word is passed over; it neither closes nor changes an open block.
    if (kq_zov_getfield(r.word, line, 0) < 0)
        return;
    // The kinds are tried in enum order, begin keyword before open block. With an actor block
    // open, beginmodel opens a model that takes the lines up to endmodel, and then the actor goes
    // on. With a model block open, beginactor goes to the model and is ignored, so blocks should
    // be closed before the next one begins.
    for (int kind = 0; kind < kq_leveltext_nbkind; kind++) {
        if (r.is(kq_leveltext_keywords[kind].begin)) {
            kq_leveltext_open(r, kind);
            return;
        }
        if (r.block[kind].open) {
            kq_leveltext_blockline(r, kind);
            return;
        }
    }
}

// Shared by export and import so that both use the same file: a level named arena goes to
// arena.cfg. No folder is added to the level's name.
std::string kq_leveltext_filename(kq_tbase *base)
{
    return std::string(kq_base_getname(base)) + ".cfg";
}

} // namespace

// The caller owns the returned text and has to free it, as kq_baseed_exportlevel does. A null
// level gives null.
kq_twbtexteditor *kq_baseed_leveltotext(kq_tbase *base)
{
    if (base == nullptr)
        return nullptr;
    kq_twbtexteditor *text = kq_winbox_texteditornew();
    // Models have to come before actors, whose modelname lines look them up by name while the text
    // is being read.
    for (int i = 0; i < kq_base_getnbmodel(base); i++)
        kq_leveltext_putmodel(text, kq_base_getindexedmodel(base, i));
    for (int i = 0; i < kq_base_getnbactor(base); i++)
        kq_leveltext_putactor(text, base, kq_base_getindexedactor(base, i));
    for (int i = 0; i < kq_base_getnblight(base); i++)
        kq_leveltext_putlight(text, kq_base_getindexedlight(base, i));
    for (int i = 0; i < kq_base_getnbshadow(base); i++)
        kq_leveltext_putshadow(text, base, i);
    for (int i = 0; i < kq_base_getnbbitmap(base); i++)
        kq_leveltext_putbitmap(text, kq_base_getindexedbitmapmaterial3d(base, i));
    for (int i = 0; i < kq_base_getnbpath(base); i++)
        kq_leveltext_putpath(text, kq_base_getindexedpath(base, i));
    for (int i = 0; i < kq_base_getnbpathfind(base); i++)
        kq_leveltext_putpathfind(text, kq_base_getindexedpathfind(base, i));
    for (int i = 0; i < kq_base_getnbeventbox(base); i++)
        kq_leveltext_puteventbox(text, kq_base_getindexedeventbox(base, i));
    for (int i = 0; i < kq_base_getnbbundle(base); i++)
        kq_leveltext_putbundle(text, base, i);
    return text;
}

// Changes the level as it goes, line by line, with no way back: what was applied before an
// unusable line stays. A null level or text does nothing.
void kq_baseed_levelfromtext(kq_tbase *base, kq_twbtexteditor *text)
{
    if (base == nullptr || text == nullptr)
        return;
    // A new reader for each text, so no block left open by an earlier reading can take lines of
    // this one.
    kq_tleveltextreader reader;
    reader.base = base;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(text); i++) {
        // Set to null on each pass, so a line the editor does not deliver is skipped and the
        // previous one is not read twice.
        char *line = nullptr;
        kq_winbox_texteditorgetline(text, &line, nullptr, nullptr, i);
        if (line != nullptr)
            kq_leveltext_line(reader, line);
    }
}

// The text exists just for the time of saving and is freed here; the level itself is not changed.
void kq_baseed_exportlevel(kq_tbase *base)
{
    if (base == nullptr)
        return;
    kq_twbtexteditor *text = kq_baseed_leveltotext(base);
    kq_winbox_texteditorsavetxt(text, kq_leveltext_filename(base).c_str());
    kq_winbox_texteditorfree(text);
}

void kq_baseed_importlevel(kq_tbase *base)
{
    if (base == nullptr)
        return;
    kq_twbtexteditor *text = kq_winbox_texteditorloadtxt(kq_leveltext_filename(base).c_str());
    // A null text is taken as nothing to read, which leaves the level as it was.
    kq_baseed_levelfromtext(base, text);
    kq_winbox_texteditorfree(text);
}
