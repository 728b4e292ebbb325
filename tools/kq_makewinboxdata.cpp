// Draws the window toolkit's skin pictures, cursor and fonts and the splash
// picture, saves them as BVLD files, packs them into the virtual-file image
// the program embeds and writes that image as a C++ unit. Everything is drawn
// here; the output depends on nothing but this source, so two runs give the
// same bytes. Usage: kq_makewinboxdata <output dir>; writes
// <dir>/tolvenar_filebuffer.dsk and <dir>/kq_winboxdata.cpp (the unit only
// when its text changed, so that the build does not recompile it).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_filevirtual.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kq_make_level = kq_crunch_typelzsshuffman;

struct argb {
    int a, r, g, b;
};

constexpr argb clear = {0, 0, 0, 0};
constexpr argb black = {255, 0, 0, 0};
constexpr argb dark = {255, 64, 64, 64};
constexpr argb grey = {255, 112, 112, 112};
constexpr argb light = {255, 192, 192, 192};
constexpr argb white = {255, 255, 255, 255};
constexpr argb blue = {255, 40, 72, 152};
constexpr argb paleblue = {255, 96, 136, 208};

void pixel(kq_tbitmap *b, int x, int y, argb c)
{
    kq_bitmap_setpixel(b, x, y, c.a, c.r, c.g, c.b);
}

void box(kq_tbitmap *b, int x, int y, int w, int h, argb c)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            pixel(b, i, j, c);
}

// A one-pixel frame: hi along the top and left, lo along the bottom and right.
void ring(kq_tbitmap *b, int x, int y, int w, int h, argb hi, argb lo)
{
    box(b, x, y, w, 1, hi);
    box(b, x, y, 1, h, hi);
    box(b, x, y + h - 1, w, 1, lo);
    box(b, x + w - 1, y, 1, h, lo);
}

// A bevelled panel: light top and left, dark bottom and right (swapped when
// sunken), the face inside.
void panel(kq_tbitmap *b, int x, int y, int w, int h, argb face, bool sunken)
{
    box(b, x, y, w, h, face);
    ring(b, x, y, w, h, sunken ? dark : white, sunken ? white : dark);
}

// Every point of the straight line from (x0, y0) to (x1, y1), ends included.
template <class Plot> void walkline(int x0, int y0, int x1, int y1, Plot plot)
{
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            return;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void line(kq_tbitmap *b, int x0, int y0, int x1, int y1, argb c)
{
    walkline(x0, y0, x1, y1, [&](int x, int y) { pixel(b, x, y, c); });
}

// A filled triangle pointing up, down, left or right, centred in the w x h
// cell at (x0, y0).
void arrow(kq_tbitmap *b, int x0, int y0, int w, int h, int dir, argb c)
{
    const int n = (w < h ? w : h) / 4;
    for (int k = 0; k <= n; k++) {
        const int cx = x0 + w / 2, cy = y0 + h / 2;
        const int t = k - n / 2;
        switch (dir) {
        case 0: line(b, cx - k, cy + t, cx + k, cy + t, c); break;
        case 1: line(b, cx - k, cy - t, cx + k, cy - t, c); break;
        case 2: line(b, cx + t, cy - k, cx + t, cy + k, c); break;
        default: line(b, cx - t, cy - k, cx - t, cy + k, c); break;
        }
    }
}

kq_tbitmap *picture(const char *file, int w, int h)
{
    kq_tbitmap *b = kq_bitmap_create(file, w, h, 32);
    box(b, 0, 0, w, h, clear);
    return b;
}

// ---- skins ----

kq_tbitmap *drawlogo(const char *file)
{
    kq_tbitmap *b = picture(file, 64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const int dx = x - 32, dy = y - 32;
            const int d = dx * dx + dy * dy;
            if (d < 30 * 30)
                pixel(b, x, y, d < 22 * 22 ? blue : white);
        }
    // A K of two strokes on the disc.
    for (int t = 0; t < 4; t++) {
        line(b, 22 + t, 16, 22 + t, 48, white);
        line(b, 26, 32 + t, 42, 16 + t, white);
        line(b, 26, 30 + t, 42, 46 + t, white);
    }
    return b;
}

// Three-slice pictures: fixed ends, a middle column that stretches.
kq_tbitmap *drawbar(const char *file, int w, int h, argb face, bool sunken)
{
    kq_tbitmap *b = picture(file, w, h);
    panel(b, 0, 0, w, h, face, sunken);
    return b;
}

kq_tbitmap *drawtitle(const char *file)
{
    kq_tbitmap *b = picture(file, 63, 18);
    panel(b, 0, 0, 63, 18, blue, false);
    box(b, 2, 2, 59, 6, paleblue);
    // The close box sits left of the split column.
    panel(b, 4, 3, 12, 12, light, false);
    line(b, 7, 6, 12, 11, black);
    line(b, 12, 6, 7, 11, black);
    return b;
}

// Push buttons and pressed toggles: five columns, a two-pixel bevel each side
// of the one that stretches. A button is as wide as its caption plus the
// skin's width and 3, and the dialogs' layouts leave no more room than five
// gives; a button's picture, drawn two pixels in, sits just inside the bevel.
// The faces are dark enough for the white captions, a pressed one darker
// still and lit from below.
kq_tbitmap *drawbutton(const char *file, bool pressed)
{
    constexpr int w = 5, h = 20;
    constexpr argb face = {255, 84, 100, 136}, lit = {255, 136, 152, 184}, shade = {255, 52, 62, 88};
    constexpr argb pressedface = {255, 44, 54, 82}, pressedshade = {255, 28, 34, 52};
    kq_tbitmap *b = picture(file, w, h);
    box(b, 0, 0, w, h, pressed ? pressedface : face);
    if (pressed) {
        ring(b, 1, 1, w - 2, h - 2, pressedshade, face);
        ring(b, 0, 0, w, h, dark, white);
    } else {
        ring(b, 1, 1, w - 2, h - 2, lit, shade);
        ring(b, 0, 0, w, h, white, black);
    }
    return b;
}

kq_tbitmap *drawcheck(const char *file, bool ticked)
{
    kq_tbitmap *b = picture(file, 14, 14);
    panel(b, 0, 0, 14, 14, white, true);
    if (ticked)
        for (int t = 0; t < 2; t++) {
            line(b, 3, 6 + t, 5, 9 + t, black);
            line(b, 5, 9 + t, 10, 3 + t, black);
        }
    return b;
}

kq_tbitmap *drawarrowbutton(const char *file, int dir)
{
    kq_tbitmap *b = picture(file, 16, 16);
    panel(b, 0, 0, 16, 16, light, false);
    arrow(b, 0, 0, 16, 16, dir, black);
    return b;
}

// A sunken field, dark enough for the value's white text, with the arrow
// that says a click opens the list at its right end; as wide as the
// narrowest layouts leave it beside its label (the file selector, the
// desktop's right pane).
kq_tbitmap *drawdroplist(const char *file)
{
    constexpr int w = 120, h = 20;
    kq_tbitmap *b = picture(file, w, h);
    panel(b, 0, 0, w, h, grey, true);
    arrow(b, w - kq_winbox_droplistarrow, 2, kq_winbox_droplistarrow - 2, h - 4, 1, white);
    return b;
}

kq_tbitmap *drawicons(const char *file)
{
    constexpr int side = 24, perrow = 20, rows = 4; // the IDE strip reaches icon 78
    kq_tbitmap *b = picture(file, side * perrow, side * rows);
    for (int i = 0; i < perrow * rows; i++) {
        const int x = (i % perrow) * side, y = (i / perrow) * side;
        panel(b, x + 2, y + 2, side - 4, side - 4, light, false);
        // Each icon its own mark: a bar whose length and place follow the index.
        box(b, x + 5, y + 5 + (i % 7) * 2, 4 + (i % 11), 3, i % 2 != 0 ? blue : dark);
    }
    return b;
}

kq_tbitmap *drawcolorpck(const char *file)
{
    constexpr int w = 700, h = 420, cell = 20;
    kq_tbitmap *b = picture(file, w, h);
    panel(b, 0, 0, w, h, light, false);
    // Swatches: hue across, brightness down.
    for (int row = 0; row < 20; row++)
        for (int col = 0; col < 19; col++) {
            const int hue = col * 6 * 256 / 19;
            const int seg = hue / 256, f = hue % 256;
            int rgb[3] = {0, 0, 0};
            const int up = f, down = 255 - f;
            const int table[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                                     {0, down, 255}, {up, 0, 255},   {255, 0, down}};
            for (int k = 0; k < 3; k++)
                rgb[k] = table[seg][k] * (20 - row) / 20;
            box(b, 4 + col * cell, 4 + row * (cell - 1), cell - 2, cell - 3, {255, rgb[0], rgb[1], rgb[2]});
        }
    panel(b, 400, 254, 299, 165, grey, true);
    panel(b, 400, 4, 296, 246, white, true);
    return b;
}

kq_tbitmap *drawcursor(const char *file)
{
    kq_tbitmap *b = picture(file, 12, 18);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x <= y * 2 / 3 && x < 11; x++)
            pixel(b, x, y, x == 0 || x == y * 2 / 3 || y == 15 ? black : white);
    return b;
}

kq_tbitmap *drawsplash(const char *file)
{
    constexpr int w = 320, h = 200;
    kq_tbitmap *b = kq_bitmap_create(file, w, h, 16);
    for (int y = 0; y < h; y++)
        box(b, 0, y, w, 1, {255, 16 + y / 8 * 4, 24 + y / 8 * 5, 64 + y / 8 * 6});
    for (int k = 0; k < 8; k++)
        line(b, 40 + k, 150, 280 + k, 150 - 20 * (k % 2), white);
    return b;
}

// ---- fonts ----

// Glyphs of codes 32 to 126 as strokes on a grid of 5 columns (0 to 4)
// and 9 rows (0 to 6 the capitals, 7 and 8 the descenders): each word a
// polyline of "xy" digit pairs.
const char *const glyphs[] = {
    "", "2024 26", "1011 3031", "1016 3036 0242 0444", "4111021333443505 2026", "0640 01 45",
    "4612112031320405162644", "2021", "30212536", "10212516", "2125 0244 0442", "2125 0343", "252617", "0343",
    "26", "0640", "103041453616050110 0541", "1120 2026 1636", "01103041420646",
    "01103041423313 334445361605", "36300444", "4000023243453606", "30100105163645443303", "0040412426",
    "103041423313020110 1304051636454433", "43130201103041453616", "22 25", "22 252617", "300336", "0242 0444",
    "104316", "01103041422324 26", "343212144441301001051646", "0602204246 0444", "06003041423303 3344453606",
    "4130100105163645", "00304145360600", "40000646 0333", "400006 0333", "41301001051636454323",
    "0006 4046 0343", "1030 2026 1636", "2040 3035261605", "0006 4004 1346", "000646", "0600224046",
    "06004640", "103041453616050110", "06003041423303", "103041453616050110 2446", "06003041423303 2346",
    "413010010213334445361605", "0040 2026", "000516364540", "0003264340", "0006244640", "0046 4006",
    "002340 2326", "00400646", "30101636", "0046", "10303616", "022042", "0747", "1021",
    "12324346 4414051646", "00063645433202", "421203051646", "40461605031242", "044443321203051646",
    "40302126 1232", "42473808 421203041545", "0006 0312324346", "2226 20", "32372818 30", "0006 3205 1436",
    "10202636", "0602 03122326 23324346", "0602 0312324346", "123243453616050312", "08023243443505",
    "48421203041545", "0602 042242", "4212031434453606", "20253646 1232", "0205163645 4246", "022642",
    "0216243642", "0246 4206", "0226 4218", "02420646", "30212213242536", "2027", "10212233242516",
    "03123443",
};
static_assert(sizeof glyphs / sizeof glyphs[0] == 127 - kq_winbox_firstglyph);
// Codes from 127 have no glyph of their own: an outlined box.
constexpr const char *noglyph = "0040460600";

struct kq_tfontscale {
    int (*x)(int);
    int (*y)(int);
};

void drawglyph(std::vector<uint8_t> &cell, int w, int h, const char *strokes, kq_tfontscale s, int shift)
{
    auto set = [&](int x, int y) {
        x -= shift;
        if (x >= 0 && x < w && y >= 0 && y < h)
            cell[static_cast<size_t>(y * w + x)] = 1;
    };
    std::istringstream words(strokes);
    std::string word;
    while (words >> word) {
        int px = s.x(word[0] - '0'), py = s.y(word[1] - '0');
        set(px, py);
        for (size_t i = 2; i + 1 < word.size(); i += 2) {
            const int qx = s.x(word[i] - '0'), qy = s.y(word[i + 1] - '0');
            walkline(px, py, qx, qy, set);
            px = qx;
            py = qy;
        }
    }
}

// 8-bit sheet, 32 glyphs a row: entry 0 transparent, entry 1 opaque white
// so that the tinting draw mode colours the ink.
kq_tbitmap *drawfont(const char *file, int w, int h, kq_tfontscale s, bool proportional)
{
    constexpr int perrow = 32;
    const int sheetw = w * perrow, sheeth = h * (kq_winbox_nbglyph / perrow);
    kq_tbitmap *b = kq_bitmap_create(file, sheetw, sheeth, 8);
    kq_bitmap_setpalette(b, 0, 0, 0, 0, 0);
    kq_bitmap_setpalette(b, 1, 255, 255, 255, 255);
    uint8_t *p = kq_bitmap_getpicture(b);
    for (int g = 0; g < kq_winbox_nbglyph; g++) {
        const char *strokes = g < 127 - kq_winbox_firstglyph ? glyphs[g] : noglyph;
        std::vector<uint8_t> cell(static_cast<size_t>(w * h), 0);
        drawglyph(cell, w, h, strokes, s, 0);
        if (proportional) {
            // Drawn from the left edge: the advance is measured from the ink.
            int left = w;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    if (cell[static_cast<size_t>(y * w + x)] != 0 && x < left)
                        left = x;
            if (left > 0 && left < w) {
                std::fill(cell.begin(), cell.end(), 0);
                drawglyph(cell, w, h, strokes, s, left);
            }
        }
        const int x0 = (g % perrow) * w, y0 = (g / perrow) * h;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                p[(y0 + y) * sheetw + x0 + x] = cell[static_cast<size_t>(y * w + x)];
    }
    return b;
}

int smallx(int x)
{
    return (x + 1) / 2;
}
int smally(int y)
{
    return (y * 2 + 1) / 3;
}
int largex(int x)
{
    return x * 3 / 2;
}
// The proportional font's glyphs are five pixels wide, so with their two
// blank columns a letter advances seven: labels fit the room the dialogs
// leave them beside their controls.
int narrowx(int x)
{
    return x;
}
int largey(int y)
{
    return y + 1;
}

kq_tbitmap *drawskin(const char *file)
{
    struct entry {
        const char *file;
        kq_tbitmap *(*draw)(const char *file);
    };
    static const entry table[] = {
        {"winbox/logotolvenar.bvf", drawlogo},
        {"winbox/mainmenu.bvf", [](const char *f) { return drawbar(f, 31, 16, light, false); }},
        {"winbox/submenuselect.bvf", [](const char *f) { return drawbar(f, 15, 12, paleblue, false); }},
        {"winbox/iconbar.bvf", [](const char *f) { return drawbar(f, 33, 30, grey, false); }},
        {"winbox/icons.bvf", drawicons},
        {"winbox/winbutton.bvf", drawtitle},
        {"winbox/winborderleft.bvf", [](const char *f) { return drawbar(f, 5, 15, blue, false); }},
        {"winbox/winborderright.bvf", [](const char *f) { return drawbar(f, 5, 15, blue, false); }},
        {"winbox/winborderbottom.bvf", [](const char *f) { return drawbar(f, 15, 5, blue, false); }},
        {"winbox/checkbox.bvf", [](const char *f) { return drawcheck(f, false); }},
        {"winbox/togglecheckbox.bvf", [](const char *f) { return drawcheck(f, true); }},
        {"winbox/button.bvf", [](const char *f) { return drawbutton(f, false); }},
        {"winbox/togglebutton.bvf", [](const char *f) { return drawbutton(f, true); }},
        {"winbox/hscroller.bvf", [](const char *f) { return drawbar(f, 15, 12, grey, true); }},
        {"winbox/hcursor.bvf", [](const char *f) { return drawbar(f, 15, 12, light, false); }},
        {"winbox/vscroller.bvf", [](const char *f) { return drawbar(f, 12, 15, grey, true); }},
        {"winbox/vcursor.bvf", [](const char *f) { return drawbar(f, 12, 15, light, false); }},
        {"winbox/colorpck.bvf", drawcolorpck},
        {"winbox/progressbar.bvf", [](const char *f) { return drawbar(f, 15, 16, paleblue, false); }},
        {"winbox/slider.bvf", [](const char *f) { return drawbar(f, 11, 16, light, false); }},
        {"winbox/spinner.bvf", [](const char *f) { return drawbar(f, 13, 20, light, false); }},
        {"winbox/droplist.bvf", drawdroplist},
        {"winbox/buttonup.bvf", [](const char *f) { return drawarrowbutton(f, 0); }},
        {"winbox/buttondown.bvf", [](const char *f) { return drawarrowbutton(f, 1); }},
        {"winbox/buttonleft.bvf", [](const char *f) { return drawarrowbutton(f, 2); }},
        {"winbox/buttonright.bvf", [](const char *f) { return drawarrowbutton(f, 3); }},
    };
    for (const entry &e : table)
        if (std::strcmp(e.file, file) == 0)
            return e.draw(file);
    return nullptr;
}

std::vector<uint8_t> readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves the picture under work/name and adds it to the image as name.
// What the toolkit unpacks at install anyway (the fonts, the logo and the
// skins blitted on every frame) is stored unpacked, so that no start pays
// for decoding it; the rest stays packed, as the toolkit holds it.
bool add(const fs::path &work, const char *name, kq_tbitmap *b, bool pack = true)
{
    if (b == nullptr) {
        std::fprintf(stderr, "kq_makewinboxdata: nothing drawn for %s\n", name);
        return false;
    }
    if (pack)
        kq_bitmap_crunch(b, kq_make_level);
    const fs::path file = work / name;
    fs::create_directories(file.parent_path());
    const bool ok = kq_bitmap_save(b, file.c_str()) == 0 && kq_filevirtual_createaddfile(file.c_str(), name) == 0;
    kq_bitmap_free(b);
    if (!ok)
        std::fprintf(stderr, "kq_makewinboxdata: cannot store %s\n", name);
    return ok;
}

std::string unit(const std::vector<uint8_t> &image)
{
    std::string s = "// Generated by tools/kq_makewinboxdata.cpp: the virtual-file image of the\n"
                    "// toolkit's pictures and fonts and the splash picture.\n"
                    "#include <cstdint>\n\n"
                    "extern const uint8_t kq_tolvenar_filebufferdata[];\n"
                    "extern const int kq_tolvenar_filebufferdatasize;\n\n"
                    "alignas(16) const uint8_t kq_tolvenar_filebufferdata[] = {\n";
    char number[8];
    for (size_t i = 0; i < image.size(); i++) {
        std::snprintf(number, sizeof number, "%u,", image[i]);
        s += number;
        if (i % 24 == 23)
            s += '\n';
    }
    s += "\n};\nconst int kq_tolvenar_filebufferdatasize = " + std::to_string(image.size()) + ";\n";
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kq_makewinboxdata <output dir>\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    const fs::path work = out / "winboxdata";
    fs::remove_all(work);
    fs::create_directories(work);
    kq_sys_setdebugmode(0);
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_filevirtual_install();

    const fs::path image = out / kq_tolvenar_filebuffername;
    kq_filevirtual_createopen(image.c_str());
    bool ok = true;
    for (const kq_twinboxskin &s : kq_winbox_skin)
        ok = add(work, s.file, drawskin(s.file), s.unpacked == 0) && ok;
    ok = add(work, kq_winbox_cursorfile, drawcursor(kq_winbox_cursorfile)) && ok;
    const kq_tfontscale small = {smallx, smally}, large = {largex, largey}, narrow = {narrowx, largey};
    for (const kq_twinboxfontfile &f : kq_winbox_fontfile) {
        const bool proportional = f.type == kq_winbox_fonttypeproportional;
        const kq_tfontscale &scale = f.sizex < 8 ? small : proportional ? narrow : large;
        ok = add(work, f.file, drawfont(f.file, f.sizex, f.sizey, scale, proportional), false) && ok;
    }
    ok = add(work, "splashscreen.bvf", drawsplash("splashscreen.bvf")) && ok;
    kq_filevirtual_createclose("", 0);

    kq_filevirtual_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    if (!ok)
        return 1;

    const std::string text = unit(readfile(image));
    const fs::path cpp = out / "kq_winboxdata.cpp";
    if (!fs::exists(cpp) || readfile(cpp) != std::vector<uint8_t>(text.begin(), text.end())) {
        std::ofstream f(cpp, std::ios::binary | std::ios::trunc);
        f << text;
    }
    return 0;
}
