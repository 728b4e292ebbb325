// COLLADA: scenes written as 1.4.1 documents through the XML writer, and
// documents read through the XML reader into a scene-assembly record.
#include <cstdint>
#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_converter3d.h"
#include "kq_filechunck.h"
#include "kq_importer3d.h"
#include "kq_material3d.h"
#include "kq_memsecure.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

// ---- writing ----

constexpr char kq_converter3d_daexmlns[] = "http://www.collada.org/2005/11/COLLADASchema";

// Names go into values and texts: the markup characters become entities.
std::string escaped(const char *text)
{
    // A null text counts as empty. The name a<b&c comes out as a&lt;b&amp;c, which decode() turns
    // back on reading.
    std::string s;
    for (const char *p = text != nullptr ? text : ""; *p != 0; p++)
        switch (*p) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '"':
            s += "&quot;";
            break;
        case '\'':
            // The reader drops the other quote character inside a value.
            s += "&apos;";
            break;
        default:
            s += *p;
        }
    return s;
}

// A thin front over the XML writer: calls go out at once in document order, so each open() needs a
// close() with the same name, innermost first. Values and texts pass through unchanged, so names
// must have gone through escaped() before. The kq_txml belongs to the caller, who also closes it.
class kq_tdaewriter {
public:
    explicit kq_tdaewriter(kq_txml *x) : xml(x) {}
    // An element with its attributes (name, value pairs); its text when
    // given goes on the start tag's line.
    void open(const char *name, std::initializer_list<std::string> attributes = {})
    {
        kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltypetag, name);
        // Attributes are taken two strings at a time. The test on a + 1 drops a last name without
        // a value, so {"id", "x", "name"} writes only id.
        for (auto a = attributes.begin(); a != attributes.end() && a + 1 != attributes.end(); a += 2) {
            kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltypeattribute, a->c_str());
            kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltypeattributevalue, (a + 1)->c_str());
        }
    }
    void text(const std::string &text)
    {
        // Empty content writes no text piece at all; leaf() then puts the end tag straight after
        // the start tag.
        if (!text.empty())
            kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltyperawtext, text.c_str());
    }
    void close(const char *name) { kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltypeendtag, name); }
    void leaf(const char *name, std::initializer_list<std::string> attributes, const std::string &content = "")
    {
        open(name, attributes);
        text(content);
        close(name);
    }

private:
    kq_txml *xml;
};

std::string daedec(int v)
{
    char s[kq_str_size];
    kq_str_inttodec(s, v);
    // The buffer lives on the stack; the std::string return type copies it before it goes.
    return s;
}

std::string daeflt(float v)
{
    char s[kq_str_size];
    kq_str_floattodec(s, v);
    return s;
}

// Falls back to "" at every step that can fail: an index out of range, no material, no bitmap, or
// a bitmap without a name. Callers can therefore use the result without a null test.
const char *daebitmapname(kq_tscn3d *scene, int material)
{
    if (material < 0 || material >= kq_scn3d_getnbmaterial3d(scene))
        return "";
    kq_tmaterial3d *m = kq_scn3d_getindexedmaterial3d(scene, material);
    kq_tbitmap *b = m != nullptr ? kq_material3d_getbitmap(m) : nullptr;
    const char *name = b != nullptr ? kq_bitmap_getname(b) : nullptr;
    return name != nullptr ? name : "";
}

// Writes the three libraries whose ids are all built from the picture's name, so that they can
// refer to each other. For the picture wood, wood-material points to #wood-effect, its
// wood-sampler to wood-surface, that to wood-image, and the image to wood.tga. Changing one suffix
// means changing each place that refers to it.
void daematerials(kq_tdaewriter &w, kq_tscn3d *scene)
{
    const int n = kq_scn3d_getnbmaterial3d(scene);
    w.open("library_images");
    for (int i = 0; i < n; i++) {
        const std::string b = escaped(daebitmapname(scene, i));
        w.open("image", {"id", b + "-image", "name", b});
        // The file is named from the picture's name alone; no picture is written here.
        w.leaf("init_from", {}, b + ".tga");
        w.close("image");
    }
    w.close("library_images");
    w.open("library_effects");
    for (int i = 0; i < n; i++) {
        const std::string b = escaped(daebitmapname(scene, i));
        w.open("effect", {"id", b + "-effect", "name", b});
        w.open("profile_COMMON");
        w.open("newparam", {"sid", b + "-surface"});
        w.open("surface", {"type", "2D"});
        // This is the link readeffects() follows back to the image. It is a bare id, without the
        // '#' that url attributes carry.
        w.leaf("init_from", {}, b + "-image");
        w.leaf("format", {}, "A8R8G8B8");
        w.close("surface");
        w.close("newparam");
        w.open("newparam", {"sid", b + "-sampler"});
        w.open("sampler2D");
        w.leaf("source", {}, b + "-surface");
        w.leaf("minfilter", {}, "LINEAR_MIPMAP_LINEAR");
        w.leaf("magfilter", {}, "LINEAR");
        w.close("sampler2D");
        w.close("newparam");
        w.open("technique", {"sid", "common"});
        w.open("phong");
        w.open("diffuse");
        w.leaf("color", {"sid", "diffuse"}, "1 1 1 1");
        w.leaf("texture", {"texture", b + "-sampler", "texcoord", b + "-texcoord"});
        w.close("diffuse");
        w.close("phong");
        w.close("technique");
        w.close("profile_COMMON");
        w.close("effect");
    }
    w.close("library_effects");
    w.open("library_materials");
    for (int i = 0; i < n; i++) {
        const std::string b = escaped(daebitmapname(scene, i));
        w.open("material", {"id", b + "-material", "name", b});
        w.leaf("instance_effect", {"url", "#" + b + "-effect"});
        w.close("material");
    }
    w.close("library_materials");
}

// Gathers the points, mappings and indices as text before the first tag is written, because the
// counts in the attributes come ahead of the data they count. Points are shared between faces,
// while each triangle corner gets a mapping pair of its own.
void daegeometry(kq_tdaewriter &w, kq_tscn3d *scene, kq_tobj3d *o)
{
    const std::string name = escaped(kq_obj3d_getname(o));
    const int points = kq_obj3d_getnbpoint(o);
    std::string position;
    for (int i = 0; i < points; i++) {
        float x = 0, y = 0, z = 0;
        kq_obj3d_getpointsrc3d(o, i, &x, &y, &z);
        for (float v : {x, y, z}) {
            // The separator goes before each number but the first. The mapping and index texts
            // below end in a blank instead, which numbers() skips as an empty field.
            if (!position.empty())
                position += ' ';
            position += daeflt(v);
        }
    }
    // Fan triangles around each face's first point; t runs over their corners.
    std::string mapping, index;
    int t = 0;
    for (int f = 0; f < kq_obj3d_getnbface(o); f++) {
        const int n = kq_obj3d_getnbpointface(o, f);
        // A face of five corners gives 0 1 2, 0 2 3 and 0 3 4. A face of fewer than three gives
        // nothing.
        for (int k = 0; k + 2 < n; k++)
            for (int c : {0, k + 1, k + 2}) {
                float u = 0, v = 0;
                kq_obj3d_getpointfacecoordmap(o, f, c, 0, &u, &v);
                // Mapping coordinates are held on a scale of 255 and written on a scale of 1, so
                // 127.5 becomes 0.5. kq_tdaeface::mapping() multiplies by 255 again on reading.
                mapping += daeflt(u / 255.0f) + " " + daeflt(v / 255.0f) + " ";
                // Two numbers per corner, the point's index and then the corner's own mapping
                // index, in the order of offsets 0 and 1 declared by the inputs below. t must
                // advance exactly once per pair added to the mapping text.
                index += daedec(kq_obj3d_getpointfaceindex(o, f, c)) + " " + daedec(t++) + " ";
            }
    }
    // Corners are added three at a time, so the division is exact. One quad gives t = 6, hence 2
    // triangles, 6 mapping pairs and 12 floats.
    const int triangles = t / 3;
    // The object goes out as a single triangles element, which names one material, so that of face
    // 0 stands for the whole object. The face count is tested first because an object without
    // faces has no face 0 to ask.
    const std::string material =
        escaped(kq_obj3d_getnbface(o) > 0 ? daebitmapname(scene, kq_obj3d_getfacematerial(o, 0, 0)) : "");
    w.open("geometry", {"id", name, "name", name});
    w.open("mesh");
    w.open("source", {"id", name + "-position", "name", "position"});
    w.leaf("float_array", {"id", name + "-positionarray", "count", daedec(3 * points)}, position);
    w.open("technique_common");
    w.open("accessor", {"source", "#" + name + "-positionarray", "count", daedec(points), "stride", "3"});
    for (const char *p : {"X", "Y", "Z"})
        w.leaf("param", {"name", p, "type", "float"});
    w.close("accessor");
    w.close("technique_common");
    w.close("source");
    w.open("source", {"id", name + "-texcoord", "name", "texcoord"});
    // Three corners of two floats make six numbers per triangle; the accessor counts the pairs
    // instead, three per triangle.
    w.leaf("float_array", {"id", name + "-texcoordarray", "count", daedec(6 * triangles)}, mapping);
    w.open("technique_common");
    w.open("accessor", {"source", "#" + name + "-texcoordarray", "count", daedec(3 * triangles), "stride", "2"});
    for (const char *p : {"S", "T"})
        w.leaf("param", {"name", p, "type", "float"});
    w.close("accessor");
    w.close("technique_common");
    w.close("source");
    // The VERTEX input refers to this element, which in turn refers to the position source;
    // readgeometries() finds the points through it.
    w.open("vertices", {"id", name + "-vertices"});
    w.leaf("input", {"semantic", "POSITION", "source", "#" + name + "-position"});
    w.close("vertices");
    // The material's id itself serves as the symbol, since the nodes written later carry no
    // binding from symbols to materials. buildprimitive() looks the symbol up as an id in the same
    // way.
    w.open("triangles", {"material", material + "-material", "count", daedec(triangles)});
    w.leaf("input", {"semantic", "VERTEX", "source", "#" + name + "-vertices", "offset", "0"});
    w.leaf("input", {"semantic", "TEXCOORD", "source", "#" + name + "-texcoord", "offset", "1"});
    w.leaf("p", {}, index);
    w.close("triangles");
    w.close("mesh");
    w.close("geometry");
}

// ---- reading ----

// A table in the current pool that grows by its entries.
template <typename T> struct kq_tdaetable {
    T *cell = nullptr;
    int count = 0, room = 0;
    T &add()
    {
        // Room goes 8, 16, 32 and so on, so that appending many numbers one by one needs few
        // reallocations.
        if (count == room) {
            room = room < 8 ? 8 : room * 2;
            const unsigned size = static_cast<unsigned>(static_cast<size_t>(room) * sizeof(T));
            cell = static_cast<T *>(cell == nullptr ? kq_memsecure_alloc(size) : kq_memsecure_realloc(cell, size));
        }
        // Zero bytes are a valid empty state for the types stored here: strings are empty, numbers
        // are 0, and nested tables have no cells. Readers count on this when they leave a field
        // untouched, and later code when it tests for an empty id or a zero stride.
        std::memset(static_cast<void *>(&cell[count]), 0, sizeof(T));
        return cell[count++];
    }
    T *last() { return count > 0 ? &cell[count - 1] : nullptr; }
};

struct kq_tdaelight {
    kq_tstr id;
    float red, green, blue, attenuation;
};
struct kq_tdaeimage {
    kq_tstr id, file;
};
// The image is the id of a library image, not a file name; build() resolves it.
struct kq_tdaeeffect {
    kq_tstr id, image;
    float red, green, blue, alpha;
};
// The effect is an id with its leading '#' already removed.
struct kq_tdaematerial {
    kq_tstr id, name, effect;
};
// Count is what the document claims and values.count what it really held, which may be less. Reads
// must go by the latter.
struct kq_tdaesource {
    kq_tstr id;
    int32_t stride, count;
    kq_tdaetable<float> values; // never past count, as many as were given
};
enum : int32_t { kq_daepolylist = 0, kq_daetriangles = 1, kq_daetrifans = 2, kq_daetristrips = 3, kq_daepolygons = 4 };
// The index table holds the numbers of all p elements end to end, and start holds the place where
// each p begins. The numbers form corners of stride entries, within which the two offsets pick the
// point index and the mapping index. The vcount table is filled for a polylist only.
struct kq_tdaeprimitive {
    int32_t kind;
    kq_tstr symbol, texcoord;
    int32_t vertexoffset, texcoordoffset, stride;
    int32_t badoffset; // an offset outside the stride: nothing is made
    kq_tdaetable<int32_t> vcount, index, start;
};
// The position is the id of the source in this geometry that holds the points.
struct kq_tdaegeometry {
    kq_tstr id, position;
    kq_tdaetable<kq_tdaesource> source;
    kq_tdaetable<kq_tdaeprimitive> primitive;
};
// Geometry and light are ids still to be resolved. The position stays in the document's axes until
// build() turns it.
struct kq_tdaenode {
    kq_tstr id, name, geometry, light;
    float x, y, z;
};
// The whole document as read, with its references still kept as ids. It is made from zeroed pool
// memory without a constructor running, so any member added here must be valid as all zero bytes.
struct kq_tdaefile {
    // 0, 1 or 2 for X, Y or Z up, the order of the names in readasset() and the value axis()
    // expects.
    int32_t upaxis;
    kq_tdaetable<kq_tdaelight> light;
    kq_tdaetable<kq_tdaeimage> image;
    kq_tdaetable<kq_tdaeeffect> effect;
    kq_tdaetable<kq_tdaematerial> material;
    kq_tdaetable<kq_tdaegeometry> geometry;
    kq_tdaetable<kq_tdaenode> node;
};

// Bounds the fields taken from one text piece; empty fields between two blanks count too.
constexpr int kq_converter3d_daemaxfield = 512;

// The leading byte tells the length and each later byte carries six bits: 0xE9 becomes C3 A9, and
// 0x20AC becomes E2 82 AC. The last branch relies on the caller keeping c at or below 0x10FFFF,
// the most that UTF-8 encodes.
void pututf8(std::string &out, unsigned long c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The predefined and numeric entities decoded; anything else stays as it is.
void decode(char *out, const char *in)
{
    static constexpr struct {
        const char *name;
        char c;
    } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // The result is built apart in one pass, so decoded characters are not looked at again:
    // &amp;lt; becomes &lt; and not a bare <.
    std::string s;
    for (const char *p = in; *p != 0;) {
        bool done = false;
        if (*p == '&') {
            for (const auto &e : named)
                if (std::strncmp(p, e.name, std::strlen(e.name)) == 0) {
                    s += e.c;
                    p += std::strlen(e.name);
                    done = true;
                    break;
                }
            if (!done && p[1] == '#') {
                const bool hex = p[2] == 'x' || p[2] == 'X';
                const char *q = p + (hex ? 3 : 2);
                unsigned long c = 0;
                int digits = 0;
                // Eight digits at most keep c within 32 bits in either base, so it cannot
                // overflow.
                for (; digits < 8; q++, digits++) {
                    const int d = *q >= '0' && *q <= '9'                ? *q - '0'
                                  : hex && *q >= 'a' && *q <= 'f' ? *q - 'a' + 10
                                  : hex && *q >= 'A' && *q <= 'F' ? *q - 'A' + 10
                                                                  : -1;
                    if (d < 0)
                        break;
                    c = c * (hex ? 16 : 10) + static_cast<unsigned long>(d);
                }
                // The entity counts only when it is closed by ';' and in range. A zero is refused
                // because it would end the string early. For &#233; c reaches 233, which goes out
                // as two bytes, and p moves past the ';'.
                if (digits > 0 && *q == ';' && c > 0 && c <= 0x10FFFF) {
                    pututf8(s, c);
                    p = q + 1;
                    done = true;
                }
            }
        }
        // After an entity that was not recognised only the '&' is copied; the characters behind it
        // then follow one by one as plain text.
        if (!done)
            s += *p++;
    }
    kq_str_copy(out, s.c_str());
}

// A reference loses one leading '#'.
void reference(char *out, const char *in)
{
    // Both #wood-image and wood-image give wood-image. Since the text is decoded here, callers
    // must pass it raw; decoding twice would turn &amp;lt; into <.
    decode(out, in[0] == '#' ? in + 1 : in);
}

bool same(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// Every lookup from an element's start is bracketed by a saved state, so
// a failed one leaves the position where it was.
class kq_tdaereader {
public:
    explicit kq_tdaereader(kq_txml *x) : xml(x) {}
    kq_txml *xml;

    // The attribute of the element just found into out (decoded unless
    // raw); false when absent.
    bool attribute(const char *name, char *out, bool raw = false)
    {
        // The attribute search moves the reader's position, so it is saved and restored. Several
        // attributes of one element can thus be asked for in any order.
        kq_filechunck_xmlpushstate(xml);
        const char *v = kq_filechunck_xmlfindattribute(xml, name);
        if (v != nullptr) {
            if (raw)
                kq_str_copy(out, v);
            else
                decode(out, v);
        }
        kq_filechunck_xmlpopstate(xml);
        return v != nullptr;
    }
    int intattribute(const char *name, int fallback)
    {
        kq_tstr s;
        // The fallback is for an absent attribute only; one that is present goes to the number
        // conversion whatever it holds. Raw is enough, as digits need no decoding.
        return attribute(name, s, true) ? kq_str_dectoint(s) : fallback;
    }
    // F runs at the start of the child; false when there is none.
    template <typename F> bool within(const char *name, F f)
    {
        // Whatever f reads, the position returns to the parent's start. That is why siblings can
        // be looked up one after another without regard to their order in the document.
        kq_filechunck_xmlpushstate(xml);
        const bool found = kq_filechunck_xmlfindtag(xml, name) == 1;
        if (found)
            f();
        kq_filechunck_xmlpopstate(xml);
        return found;
    }
    template <typename F> void each(const char *name, F f)
    {
        kq_filechunck_xmlpushstate(xml);
        while (kq_filechunck_xmlfindtag(xml, name) == 1) {
            // The inner save brings the position back to the start of the element after f, so that
            // the end tag searched next is this element's own and the loop goes on behind it.
            // Without it, the search would begin wherever f had stopped.
            kq_filechunck_xmlpushstate(xml);
            f();
            kq_filechunck_xmlpopstate(xml);
            // An element without an end tag ends the loop, since there is no known place to go on
            // from.
            if (kq_filechunck_xmlfindendtag(xml) != 1)
                break;
        }
        kq_filechunck_xmlpopstate(xml);
    }
    // The first text piece; empty when none.
    void firsttext(char *out)
    {
        kq_filechunck_xmlpushstate(xml);
        const char *t = kq_filechunck_xmlfindtext(xml);
        // The buffer is written in either case, so callers may pass one that has not been
        // initialised.
        kq_str_copy(out, t != nullptr ? t : "");
        kq_filechunck_xmlpopstate(xml);
    }
    // Each number of the element's texts to F (a field text); F returns
    // false to stop.
    template <typename F> void numbers(F f)
    {
        kq_filechunck_xmlpushstate(xml);
        bool going = true;
        for (const char *t = kq_filechunck_xmlfindtext(xml); going && t != nullptr;
             t = going ? kq_filechunck_xmlfindtext(xml) : nullptr) {
            kq_tstr piece;
            // The piece is cut up in place below, so the work is done on a copy.
            kq_str_copy(piece, t);
            // Blanks and tabs become commas so that one separator remains. The piece "1  2" turns
            // into "1,,2", whose empty middle field is skipped further down.
            for (char *c = piece; *c != 0; c++)
                if (*c == ' ' || *c == '\t')
                    *c = ',';
            // Each field cut out by itself: asking for field n of the whole
            // piece would rescan it from the start for every number.
            kq_tstr field;
            char *at = piece;
            for (int n = 0; going && n < kq_converter3d_daemaxfield && at != nullptr; n++) {
                // Ending the string at the comma leaves a single field at the front, which is why
                // field 0 is the one asked for. With no comma left this is the last field, and the
                // null position ends the loop.
                char *comma = std::strchr(at, ',');
                if (comma != nullptr)
                    *comma = 0;
                // Only a field with characters in it reaches f, so doubled, leading and trailing
                // separators do not turn into zeros.
                if (kq_zov_getfield(field, at, 0) >= 0 && field[0] != 0)
                    going = f(field);
                at = comma != nullptr ? comma + 1 : nullptr;
            }
        }
        kq_filechunck_xmlpopstate(xml);
    }
    // The first n numbers into v.
    void floats(float *v, int n)
    {
        // Numbers missing from the document leave the rest of v as it was, so callers fill in
        // defaults first. The limit is tested after storing, so n must be at least 1.
        int i = 0;
        numbers([&](const char *s) {
            v[i++] = kq_str_dectofloat(s);
            return i < n;
        });
    }
};

void readasset(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("asset", [&] {
        r.within("up_axis", [&] {
            kq_tstr t;
            r.firsttext(t);
            const char *axes[] = {"X_UP", "Y_UP", "Z_UP"};
            // A text that matches none of the names leaves the axis unchanged.
            for (int i = 0; i < 3; i++)
                if (same(t, axes[i]))
                    d.upaxis = i;
        });
    });
}

void readlights(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_lights", [&] {
        r.each("light", [&] {
            kq_tstr id;
            // Other elements reach a light only by its id, so one without an id is passed over.
            // The other libraries and the nodes follow the same rule.
            if (!r.attribute("id", id))
                return;
            kq_tdaelight &l = d.light.add();
            kq_str_copy(l.id, id);
            // The defaults stay when the light has no point element or its values are absent:
            // white, with an attenuation that build() turns into 100 * 0.005 = 0.5.
            l.red = l.green = l.blue = 1;
            l.attenuation = 0.005f;
            r.within("technique_common", [&] {
                r.within("point", [&] {
                    r.within("color", [&] {
                        // Starting from the present colour keeps the default for any component the
                        // text does not give.
                        float c[3] = {l.red, l.green, l.blue};
                        r.floats(c, 3);
                        l.red = c[0];
                        l.green = c[1];
                        l.blue = c[2];
                    });
                    r.within("linear_attenuation", [&] { r.floats(&l.attenuation, 1); });
                });
            });
        });
    });
}

void readimages(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_images", [&] {
        r.each("image", [&] {
            kq_tstr id;
            if (!r.attribute("id", id))
                return;
            kq_tdaeimage &i = d.image.add();
            kq_str_copy(i.id, id);
            r.within("init_from", [&] {
                kq_tstr t;
                r.firsttext(t);
                // The text piece comes as it stands in the document, so its entities are decoded
                // here; the id was already decoded by attribute().
                decode(i.file, t);
            });
        });
    });
}

void readeffects(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_effects", [&] {
        r.each("effect", [&] {
            kq_tstr id;
            if (!r.attribute("id", id))
                return;
            kq_tdaeeffect &e = d.effect.add();
            kq_str_copy(e.id, id);
            // An effect without a phong diffuse colour stays opaque white, even when it is shaded
            // in some other way.
            e.red = e.green = e.blue = e.alpha = 1;
            r.within("profile_COMMON", [&] {
                // Each surface found overwrites the one before, so with several of them the last
                // init_from decides the image.
                r.each("newparam", [&] {
                    r.within("surface", [&] {
                        r.within("init_from", [&] {
                            kq_tstr t;
                            r.firsttext(t);
                            reference(e.image, t);
                        });
                    });
                });
                // Only when no surface gave an image is the other form tried, in which the sampler
                // names its image directly, as COLLADA 1.5 does.
                if (e.image[0] == 0)
                    r.each("newparam", [&] {
                        r.within("sampler2D", [&] {
                            r.within("instance_image", [&] {
                                kq_tstr url;
                                // Read raw because reference() does the decoding.
                                if (r.attribute("url", url, true))
                                    reference(e.image, url);
                            });
                        });
                    });
                r.within("technique", [&] {
                    r.within("phong", [&] {
                        r.within("diffuse", [&] {
                            r.within("color", [&] {
                                float c[4] = {e.red, e.green, e.blue, e.alpha};
                                r.floats(c, 4);
                                e.red = c[0];
                                e.green = c[1];
                                e.blue = c[2];
                                e.alpha = c[3];
                            });
                        });
                    });
                });
            });
        });
    });
}

void readmaterials(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_materials", [&] {
        r.each("material", [&] {
            kq_tstr id;
            if (!r.attribute("id", id))
                return;
            kq_tdaematerial &m = d.material.add();
            kq_str_copy(m.id, id);
            // The id stands in for a missing name, so the material still has something for its
            // faces to refer to.
            if (!r.attribute("name", m.name))
                kq_str_copy(m.name, id);
            r.within("instance_effect", [&] {
                kq_tstr url;
                if (r.attribute("url", url, true))
                    reference(m.effect, url);
            });
        });
    });
}

void readsource(kq_tdaereader &r, kq_tdaegeometry &g)
{
    kq_tstr id;
    if (!r.attribute("id", id))
        return;
    kq_tdaesource &s = g.source.add();
    kq_str_copy(s.id, id);
    // The stride has to be known before the array is read, as a source without one is left empty
    // just below.
    r.within("technique_common", [&] { r.within("accessor", [&] { s.stride = r.intattribute("stride", 0); }); });
    r.within("float_array", [&] {
        // The count only bounds the values; they grow as numbers arrive.
        const int count = r.intattribute("count", 0);
        s.count = count > 0 ? count : 0;
        if (s.stride == 0 || s.count == 0)
            return;
        // The test comes after storing, which works because a count of zero has already returned.
        // Numbers beyond the count are ignored: with count 9 the tenth is not taken.
        r.numbers([&](const char *t) {
            s.values.add() = kq_str_dectofloat(t);
            return s.values.count < s.count;
        });
    });
}

// Reads one element of any of the five kinds into the same form. The stride is not written in the
// document; it follows from the largest offset among the inputs. The elements are read without
// checking their indices against the sources, which is left to the building code.
void readprimitive(kq_tdaereader &r, kq_tdaegeometry &g, int kind)
{
    kq_tdaeprimitive &p = g.primitive.add();
    p.kind = kind;
    r.attribute("material", p.symbol, true);
    // Stays at -1 when no input has an offset; the stride is then 0 and buildprimitive() makes
    // nothing.
    int largest = -1;
    kq_tdaetable<int32_t> offsets;
    r.each("input", [&] {
        kq_tstr semantic;
        r.attribute("semantic", semantic, true);
        const int offset = r.intattribute("offset", 0);
        kq_tstr probe;
        // Asked for a second time to tell a written offset 0 from an absent one, for which
        // intattribute() also gives 0.
        if (r.attribute("offset", probe, true)) {
            offsets.add() = offset;
            largest = offset > largest ? offset : largest;
        }
        if (same(semantic, "VERTEX")) {
            p.vertexoffset = offset;
        } else if (same(semantic, "TEXCOORD")) {
            p.texcoordoffset = offset;
            kq_tstr source;
            if (r.attribute("source", source, true))
                reference(p.texcoord, source);
        }
    });
    // The stride is the largest offset plus one, which would overflow for INT32_MAX; such a
    // primitive is marked instead.
    p.badoffset = largest == INT32_MAX ? 1 : 0;
    // Inputs at offsets 0, 1 and 2 give a stride of 3, even when an offset in between is used by
    // no input.
    p.stride = largest >= 0 && largest < INT32_MAX ? largest + 1 : 0;
    // An offset outside the corner would read before the index list.
    for (int i = 0; i < offsets.count; i++)
        p.badoffset |= offsets.cell[i] < 0 ? 1 : 0;
    // Both offsets must fall inside the corner, because the index list is later read at the
    // corner's position plus the offset. A primitive without TEXCOORD passes this with its offset
    // of 0.
    p.badoffset |= p.vertexoffset < 0 || p.vertexoffset >= p.stride || p.texcoordoffset < 0 ||
                           p.texcoordoffset >= p.stride
                       ? 1
                       : 0;
    const auto ints = [&](kq_tdaetable<int32_t> &to) {
        r.numbers([&](const char *t) {
            to.add() = kq_str_dectoint(t);
            return true;
        });
    };
    if (kind == kq_daepolylist)
        r.each("vcount", [&] { ints(p.vcount); });
    r.each("p", [&] {
        // Noted before the numbers are added, so it is the place of this p's first number. Two p
        // elements of 6 and 9 numbers give the starts 0 and 6; the end of the last one is the size
        // of the index list.
        p.start.add() = p.index.count;
        ints(p.index);
    });
}

void readgeometries(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_geometries", [&] {
        r.each("geometry", [&] {
            kq_tstr id;
            if (!r.attribute("id", id))
                return;
            kq_tdaegeometry &g = d.geometry.add();
            kq_str_copy(g.id, id);
            r.within("mesh", [&] {
                r.each("source", [&] { readsource(r, g); });
                r.within("vertices", [&] {
                    // The points are found from here alone; the source named by a primitive's
                    // VERTEX input is not followed.
                    r.within("input", [&] {
                        kq_tstr semantic, source;
                        if (r.attribute("semantic", semantic, true) && same(semantic, "POSITION") &&
                            r.attribute("source", source, true))
                            reference(g.position, source);
                    });
                });
                // Each kind in its own pass, so primitives are grouped by kind.
                static constexpr struct {
                    const char *name;
                    int kind;
                } kinds[] = {{"triangles", kq_daetriangles},
                             {"trifans", kq_daetrifans},
                             {"tristrips", kq_daetristrips},
                             {"polylist", kq_daepolylist},
                             {"polygons", kq_daepolygons}};
                // The order of this table is also the order in which build() later makes the
                // faces.
                for (const auto &k : kinds)
                    r.each(k.name, [&] { readprimitive(r, g, k.kind); });
            });
        });
    });
}

// Takes from a node its name, its translation and the ids of what it shows. The references are not
// checked here, since build() resolves them once everything has been read.
void readnodes(kq_tdaereader &r, kq_tdaefile &d)
{
    r.within("library_visual_scenes", [&] {
        r.each("visual_scene", [&] {
            r.each("node", [&] {
                kq_tstr id;
                if (!r.attribute("id", id))
                    return;
                kq_tdaenode &n = d.node.add();
                kq_str_copy(n.id, id);
                if (!r.attribute("name", n.name))
                    kq_str_copy(n.name, id);
                r.within("translate", [&] {
                    // A translation with fewer than three numbers gets zeros for the rest. Without
                    // a translate element the node stays at the origin, from the zeroed entry.
                    float t[3] = {};
                    r.floats(t, 3);
                    n.x = t[0];
                    n.y = t[1];
                    n.z = t[2];
                });
                kq_tstr url;
                r.within("instance_geometry", [&] {
                    if (r.attribute("url", url, true))
                        reference(n.geometry, url);
                });
                r.within("instance_light", [&] {
                    if (r.attribute("url", url, true))
                        reference(n.light, url);
                });
            });
        });
    });
}

// ---- building ----

void axis(int up, float x, float y, float z, float *out)
{
    // Turns a position so that the document's up direction becomes minus the second output. The
    // point (1, 2, 3) gives (1, -2, -3) for Y up, (1, -3, 2) for Z up and (-2, -1, -3) for X up.
    // All three are pure rotations, so the winding of the faces is kept.
    if (up == 1) {
        out[0] = x, out[1] = -y, out[2] = -z;
    } else if (up == 2) {
        out[0] = x, out[1] = -z, out[2] = y;
    } else {
        out[0] = -y, out[1] = -x, out[2] = -z;
    }
}

template <typename T> T *byid(kq_tdaetable<T> &table, const char *id)
{
    // An absent reference is an empty string and must find nothing. Among entries with the same
    // id, the first one wins.
    if (id[0] == 0)
        return nullptr;
    for (int i = 0; i < table.count; i++)
        if (same(table.cell[i].id, id))
            return &table.cell[i];
    return nullptr;
}

// Corners are index groups of stride numbers, named by the position of
// their first number; positions and products stay in 64 bits.
struct kq_tdaeface {
    kq_timporter3d *record;
    const kq_tdaeprimitive *p;
    const kq_tdaesource *texture;
    const char *material;
    // There is no bounds check here: buildprimitive() passes only whole corners, and badoffset has
    // ruled out offsets beyond the stride.
    int point(int64_t c) const { return p->index.cell[c + p->vertexoffset]; }
    // The source's count may promise more numbers than the document held; the missing ones read as
    // 0.
    float value(int64_t i) const { return i < texture->values.count ? texture->values.cell[i] : 0.0f; }
    void mapping(int64_t c, float *u, float *v) const
    {
        // With stride 2 and mapping index 5 the pair sits at 10 and 11. The cast comes before the
        // product, since both factors come from the document and could overflow 32 bits.
        const int64_t i = static_cast<int64_t>(texture->stride) * p->index.cell[c + p->texcoordoffset];
        *u = *v = 0;
        // An index that is negative or past the source leaves the mapping at 0, 0, while the
        // triangle itself is kept.
        if (texture->stride >= 1 && i >= 0 && i + 1 < texture->count) {
            *u = 255.0f * value(i);
            *v = 255.0f * value(i + 1);
        }
    }
    void triangle(int64_t a, int64_t b, int64_t c) const
    {
        auto *o = static_cast<kq_timporter3dobject *>(kq_xarray_getcellend(record->object, 0));
        // The face count taken before and after tells whether the insertion really added a face.
        // The mapping channel is inserted only when it did, so that it has a face of its own to
        // belong to.
        const int before = o != nullptr ? kq_xarray_getnbcell(o->face) : 0;
        kq_importer3d_faceinsertindexed(record, point(a), point(b), point(c), material);
        if (texture == nullptr || o == nullptr || kq_xarray_getnbcell(o->face) == before)
            return;
        float uv[6];
        mapping(a, &uv[0], &uv[1]);
        mapping(b, &uv[2], &uv[3]);
        mapping(c, &uv[4], &uv[5]);
        kq_importer3d_faceinsertchannel(record, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], 255, 255, 255, 255,
                                        material, "");
    }
};

// Cuts the index list into triangles according to the kind. Corners are passed on as positions in
// the list, and a corner or polygon cut short by the end of the list is dropped, not read past.
void buildprimitive(kq_timporter3d *record, kq_tdaefile &d, kq_tdaegeometry &g, const kq_tdaeprimitive &p)
{
    if (p.stride <= 0 || p.badoffset != 0)
        return;
    kq_tdaematerial *m = byid(d.material, p.symbol);
    const kq_tdaesource *texture = byid(g.source, p.texcoord);
    // A symbol that matches no material id gives an empty material name, and the faces are still
    // made. A missing texture source leaves out only the mapping.
    const kq_tdaeface face{record, &p, texture, m != nullptr ? m->name : ""};
    const int64_t s = p.stride;
    // A corner at position c is whole when it ends by end.
    const auto whole = [&](int64_t c, int64_t end) { return c + s <= end; };
    const int64_t total = p.index.count;
    switch (p.kind) {
    case kq_daetriangles:
        // With stride 2 and 12 numbers, triangles start at 0 and 6. Testing the third corner is
        // enough, because the other two lie before it.
        for (int64_t c = 0; whole(c + 2 * s, total); c += 3 * s)
            face.triangle(c, c + s, c + 2 * s);
        break;
    case kq_daetrifans:
    case kq_daetristrips:
    case kq_daepolygons:
        // Each p is one fan, strip or polygon.
        for (int i = 0; i < p.start.count; i++) {
            // A p runs up to the start of the next one. Keeping to this end stops a fan or strip
            // from joining corners of two p elements.
            const int64_t first = p.start.cell[i];
            const int64_t end = i + 1 < p.start.count ? p.start.cell[i + 1] : total;
            // For a fan or polygon of four corners with stride 1 this gives 0 1 2 and 0 2 3: the
            // first corner stays and the other two advance.
            for (int64_t c = first; whole(c + 2 * s, end); c += s)
                if (p.kind == kq_daetristrips)
                    face.triangle(c, c + s, c + 2 * s);
                else
                    face.triangle(first, c + s, c + 2 * s);
        }
        break;
    case kq_daepolylist: {
        // Stops at the end of the index list whatever the counts claim.
        int64_t first = 0;
        for (int k = 0; k < p.vcount.count && first < total; k++) {
            // A negative count is taken as 0, so the position cannot move backwards.
            const int64_t n = p.vcount.cell[k] > 0 ? p.vcount.cell[k] : 0;
            // With stride 2, counts 4 and 3 and 14 numbers, the first polygon gives 0 2 4 and 0 4
            // 6, and the second starts at 8 and gives 8 10 12.
            for (int64_t j = 1; j + 1 < n && whole(first + (j + 1) * s, total); j++)
                face.triangle(first, first + j * s, first + (j + 1) * s);
            // The step is made by the full count even if triangles were cut off, which then ends
            // the outer loop. As first is below total beforehand and both factors fit 32 bits, the
            // sum stays within 64 bits.
            first += n * s;
        }
        break;
    }
    default:
        break;
    }
}

// Resolves the ids and fills the record: first all materials, then for each node its light and its
// object with points and faces. The insert calls take no handle to a material or object, so their
// order matters: a channel comes right after its material, and vertices and faces after their
// object.
void build(kq_timporter3d *record, kq_tdaefile &d)
{
    for (int i = 0; i < d.material.count; i++) {
        kq_tdaematerial &m = d.material.cell[i];
        kq_importer3d_materialinsert(record, m.name);
        kq_tdaeeffect *e = byid(d.effect, m.effect);
        if (e == nullptr)
            continue;
        kq_tdaeimage *image = byid(d.image, e->image);
        // Without an image the channel still carries the effect's colour, under the material's
        // name and with an empty file name. Colours go from a scale of 1 to one of 255.
        kq_importer3d_materialinsertchannel(record, nullptr, image != nullptr ? image->file : "",
                                            image != nullptr ? image->id : m.name, kq_converter3d_toint(255 * e->alpha),
                                            kq_converter3d_toint(255 * e->red), kq_converter3d_toint(255 * e->green),
                                            kq_converter3d_toint(255 * e->blue));
    }
    for (int i = 0; i < d.node.count; i++) {
        kq_tdaenode &n = d.node.cell[i];
        float at[3];
        axis(d.upaxis, n.x, n.y, n.z, at);
        // A light is also accepted when instance_geometry names it, and this is tried before
        // instance_light. A node may give both a light and an object.
        kq_tdaelight *l = byid(d.light, n.geometry);
        if (l == nullptr)
            l = byid(d.light, n.light);
        if (l != nullptr)
            kq_importer3d_lightinsert(record, n.name, at[0], at[1], at[2], 100 * l->attenuation,
                                      kq_converter3d_toint(255 * l->red), kq_converter3d_toint(255 * l->green),
                                      kq_converter3d_toint(255 * l->blue));
        kq_tdaegeometry *g = byid(d.geometry, n.geometry);
        if (g == nullptr)
            continue;
        // The object is inserted before its points are looked up, so a node whose geometry has no
        // usable positions still gives an empty object. A geometry shown by two nodes is built
        // twice, once under each name.
        kq_importer3d_objinsert(record, n.name, at[0], at[1], at[2]);
        const kq_tdaesource *s = byid(g->source, g->position);
        // A point takes three numbers, so a smaller stride would read beyond its group.
        if (s == nullptr || s->stride < 3)
            continue;
        // Only the numbers present make points, whatever the count claims.
        const int points = s->values.count / s->stride;
        for (int k = 0; k < points; k++) {
            const float *v = &s->values.cell[static_cast<int64_t>(k) * s->stride];
            float p[3];
            // Points are turned in the same way as the node's position, so the two stay in
            // agreement.
            axis(d.upaxis, v[0], v[1], v[2], p);
            kq_importer3d_vertexinsert(record, p[0], p[1], p[2]);
        }
        for (int k = 0; k < g->primitive.count; k++)
            buildprimitive(record, d, *g, g->primitive.cell[k]);
    }
}

// A UTF-8 byte order mark would join the declaration to a text.
void skipmark(kq_txml *xml)
{
    const int handle = kq_filechunck_xmlgetfilenum(xml);
    uint8_t mark[3] = {};
    if (handle < 0)
        return;
    // When the mark is there the file already stands behind it, and the reader's own position is
    // set to match. Otherwise the bytes just read belong to the document, so the file goes back to
    // its start. Both must happen before the first tag is looked up.
    if (xml->size >= 3 && kq_file_read(handle, mark, 3) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
        xml->position = 3;
    else
        kq_file_seek(handle, 0, 0);
}

} // namespace

void kq_converter3d_exportdae(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr || path == nullptr)
        return;
    kq_txml *xml = kq_filechunck_xmlopen(path, kq_filechunck_xmlmodewrite);
    if (xml == nullptr)
        return;
    // The writer can exist without an open file, so this is tested apart from the null above, and
    // the writer still has to be closed.
    if (kq_filechunck_xmlgetfilenum(xml) < 0) {
        kq_filechunck_xmlclose(xml);
        kq_winbox_printconsol((std::string("kq_converter3d_exportdae() warning: cannot write ") + path + ".").c_str());
        return;
    }
    kq_tdaewriter w(xml);
    // The declaration goes out as raw text, outside the element calls. kq_converter3d_recorddae()
    // insists on finding it before the root element.
    kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltyperawtext, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");
    w.open("COLLADA", {"xmlns", kq_converter3d_daexmlns, "version", "1.4.1"});
    w.open("asset");
    w.open("contributor");
    w.leaf("authoring_tool", {}, escaped(kq_tolvenar_getname()));
    w.close("contributor");
    w.leaf("unit", {"meter", "0.01", "name", "centimeter"});
    w.leaf("up_axis", {}, "Y_UP");
    w.close("asset");
    daematerials(w, scene);
    w.open("library_geometries");
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        daegeometry(w, scene, kq_scn3d_getindexedobj3d(scene, i));
    w.close("library_geometries");
    w.open("library_visual_scenes");
    w.open("visual_scene", {"id", "scene", "name", "scene"});
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        const std::string name = escaped(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, i)));
        w.open("node", {"id", name, "name", name, "type", "NODE"});
        // A node and its geometry share the object's name as id, and this url relies on both being
        // escaped in the same way.
        w.leaf("instance_geometry", {"url", "#" + name});
        w.close("node");
    }
    w.close("visual_scene");
    w.close("library_visual_scenes");
    w.open("scene");
    w.leaf("instance_visual_scene", {"url", "#scene"});
    w.close("scene");
    w.close("COLLADA");
    kq_filechunck_xmlwriteelement(xml, kq_filechunck_xmltypeend, nullptr);
    kq_filechunck_xmlclose(xml);
}

// Reads the document into pool tables, then builds the record from them. Returns null when the
// path is null, the file cannot be opened or the root element is missing.
kq_timporter3d *kq_converter3d_recorddae(const char *path)
{
    if (path == nullptr)
        return nullptr;
    kq_txml *xml = kq_filechunck_xmlopen(path, kq_filechunck_xmlmoderead);
    if (xml == nullptr)
        return nullptr;
    skipmark(xml);
    // Unlike the later lookups these two are not bracketed by a saved state: the position must
    // stay at the start of COLLADA, from which each library is then searched.
    if (kq_filechunck_xmlfindtag(xml, "?xml") != 1 || kq_filechunck_xmlfindtag(xml, "COLLADA") != 1) {
        kq_filechunck_xmlclose(xml);
        kq_winbox_printconsol("kq_converter3d_importdae() error: Tag COLLADA not found.");
        return nullptr;
    }
    // The tables grown while reading come from this pool, so deleting it at the end releases them
    // together. An early return added in between would have to delete it too.
    kq_memsecure_insertpool();
    auto *d = static_cast<kq_tdaefile *>(kq_memsecure_clearalloc(static_cast<int>(sizeof(kq_tdaefile))));
    kq_tdaereader r(xml);
    // The readers only store ids and return to the same position, so their order does not matter;
    // build() has to come after all of them.
    readasset(r, *d);
    readlights(r, *d);
    readimages(r, *d);
    readeffects(r, *d);
    readmaterials(r, *d);
    readgeometries(r, *d);
    readnodes(r, *d);
    kq_filechunck_xmlclose(xml);
    kq_timporter3d *record = kq_converter3d_getrecord(path, nullptr);
    build(record, *d);
    // From here on the document and its tables are gone, and only the record remains.
    kq_memsecure_deletepool();
    return record;
}

kq_tscn3d *kq_converter3d_importdae(const char *path)
{
    // A failed reading arrives here as null and is handed on without a test.
    return kq_converter3d_convertrecord(kq_converter3d_recorddae(path));
}
