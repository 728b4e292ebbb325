// The toolkit's record, its installation from the skin pictures and fonts,
// the fonts, and the console's buffer of the newest 500 lines, which the
// print family (kq_consolprint) writes while the toolkit is installed.
#include "kq_winbox.h"

#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_str.h"
#include "kq_sys.h"

// The one shared record behind the whole toolkit. Install and uninstall overwrite its members in
// place, so the addresses of its colours, font count and font pointer lent below stay valid for
// the whole run. A non-null logo is the mark of an installed toolkit.
kq_twinbox ptr_twinbox;

namespace {

// The square drawings and picture text below the toolkit read its theme
// colours and fonts through this; lent when the program loads.
[[maybe_unused]] const bool kq_winbox_themelent =
    (kq_bitmap_settheme(ptr_twinbox.color, &ptr_twinbox.nbfont, &ptr_twinbox.font), true);

} // namespace

namespace {

// These hooks live outside ptr_twinbox, so the reset in kq_winbox_install leaves them as they were
// lent.
int (*kq_winbox_lentoption)() = nullptr;
int (*kq_winbox_lentcommand)(const char *line) = nullptr;

} // namespace

// Both hooks are replaced together. Passing nullptr withdraws one, and its wrapper then answers 0.
void kq_winbox_setapplication(int (*option)(), int (*command)(const char *line))
{
    kq_winbox_lentoption = option;
    kq_winbox_lentcommand = command;
}

int kq_winbox_applicationoption()
{
    return kq_winbox_lentoption != nullptr ? kq_winbox_lentoption() : 0;
}

int kq_winbox_applicationcommand(const char *line)
{
    return kq_winbox_lentcommand != nullptr ? kq_winbox_lentcommand(line) : 0;
}

namespace {

// Load, close, launch and the help browser, in that order.
int (*kq_winbox_lentplugin[4])() = {};

// The index isn't checked and must be 0 to 3. A slot nobody has lent answers 0, which the caller
// can't tell from a plugin hook that returned 0 itself.
int kq_winbox_runplugin(int which)
{
    return kq_winbox_lentplugin[which] != nullptr ? kq_winbox_lentplugin[which]() : 0;
}

} // namespace

// The slot order here must match the constants that the four wrappers below pass to
// kq_winbox_runplugin.
void kq_winbox_setplugin(int (*load)(), int (*close)(), int (*launch)(), int (*browsehelp)())
{
    kq_winbox_lentplugin[0] = load;
    kq_winbox_lentplugin[1] = close;
    kq_winbox_lentplugin[2] = launch;
    kq_winbox_lentplugin[3] = browsehelp;
}

int kq_winbox_applicationpluginload()
{
    return kq_winbox_runplugin(0);
}

int kq_winbox_applicationpluginclose()
{
    return kq_winbox_runplugin(1);
}

int kq_winbox_applicationpluginlaunch()
{
    return kq_winbox_runplugin(2);
}

int kq_winbox_applicationbrowsehelp()
{
    return kq_winbox_runplugin(3);
}

namespace {

kq_tbitmap *(*kq_winbox_lentpictureload)() = nullptr;
kq_tbitmap *(*kq_winbox_lentpictureedit)(kq_tbitmap *) = nullptr;
void (*kq_winbox_lentgraphedit)(kq_tfield *) = nullptr;

} // namespace

void kq_winbox_setpictureload(kq_tbitmap *(*load)())
{
    kq_winbox_lentpictureload = load;
}

kq_tbitmap *kq_winbox_applicationloadpicture()
{
    return kq_winbox_lentpictureload != nullptr ? kq_winbox_lentpictureload() : nullptr;
}

void kq_winbox_setpictureedit(kq_tbitmap *(*edit)(kq_tbitmap *))
{
    kq_winbox_lentpictureedit = edit;
}

// Without a lent editor the answer is nullptr, not the picture passed in, and that picture is left
// untouched.
kq_tbitmap *kq_winbox_applicationeditpicture(kq_tbitmap *bitmap)
{
    return kq_winbox_lentpictureedit != nullptr ? kq_winbox_lentpictureedit(bitmap) : nullptr;
}

void kq_winbox_setgraphedit(void (*edit)(kq_tfield *field))
{
    kq_winbox_lentgraphedit = edit;
}

void kq_winbox_applicationeditgraph(kq_tfield *field)
{
    if (kq_winbox_lentgraphedit != nullptr)
        kq_winbox_lentgraphedit(field);
}

// The checkboxes come right after the frame borders.
const kq_twinboxskin kq_winbox_skin[kq_winbox_nbskin] = {
    {&kq_twinbox::logo, "winbox/logotolvenar.bvf", 1},
    {&kq_twinbox::mainmenu, "winbox/mainmenu.bvf", 0},
    {&kq_twinbox::submenuselect, "winbox/submenuselect.bvf", 0},
    {&kq_twinbox::iconbar, "winbox/iconbar.bvf", 0},
    {&kq_twinbox::icons, "winbox/icons.bvf", 0},
    {&kq_twinbox::winbutton, "winbox/winbutton.bvf", 1},
    {&kq_twinbox::winborderleft, "winbox/winborderleft.bvf", 1},
    {&kq_twinbox::winborderright, "winbox/winborderright.bvf", 1},
    {&kq_twinbox::winborderbottom, "winbox/winborderbottom.bvf", 1},
    {&kq_twinbox::checkbox, "winbox/checkbox.bvf", 0},
    {&kq_twinbox::togglecheckbox, "winbox/togglecheckbox.bvf", 0},
    {&kq_twinbox::button, "winbox/button.bvf", 0},
    {&kq_twinbox::togglebutton, "winbox/togglebutton.bvf", 0},
    {&kq_twinbox::hscroller, "winbox/hscroller.bvf", 0},
    {&kq_twinbox::hcursor, "winbox/hcursor.bvf", 0},
    {&kq_twinbox::vscroller, "winbox/vscroller.bvf", 0},
    {&kq_twinbox::vcursor, "winbox/vcursor.bvf", 0},
    {&kq_twinbox::colorpck, "winbox/colorpck.bvf", 0},
    {&kq_twinbox::progressbar, "winbox/progressbar.bvf", 0},
    {&kq_twinbox::slider, "winbox/slider.bvf", 0},
    {&kq_twinbox::spinner, "winbox/spinner.bvf", 0},
    {&kq_twinbox::droplist, "winbox/droplist.bvf", 0},
    {&kq_twinbox::buttonup, "winbox/buttonup.bvf", 0},
    {&kq_twinbox::buttondown, "winbox/buttondown.bvf", 0},
    {&kq_twinbox::buttonleft, "winbox/buttonleft.bvf", 0},
    {&kq_twinbox::buttonright, "winbox/buttonright.bvf", 0},
};

// Their indexes are fixed for the rest of the system.
const kq_twinboxfontfile kq_winbox_fontfile[kq_winbox_nbinstalledfont] = {
    {"winbox/font_tolvenarlow.bvf", 4, 6, kq_winbox_fonttypefixed},
    {"winbox/font_tolvenarmonospaced.bvf", 8, 12, kq_winbox_fonttypefixed},
    {"winbox/font_tolvenarproportional.bvf", 8, 12, kq_winbox_fonttypeproportional},
};

namespace {

// A proportional glyph keeps two blank columns after its last drawn one.
constexpr int kq_winbox_glyphspacing = 3;

// Each line has exactly kq_winbox_consollinesize bytes with no room for a closing zero, so a full
// line is unterminated in the block. Read lines through kq_winbox_getconsolline, which adds the
// zero.
constexpr int kq_winbox_consoltextsize = kq_winbox_consolnbline * kq_winbox_consollinesize;
constexpr int kq_winbox_consolcolorsize = kq_winbox_consolnbline * static_cast<int>(sizeof(uint16_t));

// The first number of a row packs its last three into 5, 6 and 5 bits. For 64, 64, 64 that gives
// 8, 16 and 8, which is 0x4208. Change both forms together.
constexpr kq_twinboxcolor kq_winbox_theme[kq_winbox_nbcolor] = {
    {0x0000, 255, 0, 0, 0},
    {0x4208, 255, 64, 64, 64},
    {0x738e, 255, 112, 112, 112},
    {0xc618, 255, 192, 192, 192},
    {0xffff, 255, 255, 255, 255},
};

// Install stores the logo only once its required allocations have succeeded, so this one pointer
// can stand for the whole state.
bool kq_winbox_isinstalled()
{
    return ptr_twinbox.logo != nullptr;
}

// Either block may be missing, since a failed install can come here with only one allocated.
// Clearing the pointers makes a repeated call harmless and lets the console functions see that
// there is no buffer.
void kq_winbox_freeconsol()
{
    if (ptr_twinbox.consoltext != nullptr)
        kq_mem_dealloc(ptr_twinbox.consoltext);
    if (ptr_twinbox.consolcolor != nullptr)
        kq_mem_dealloc(ptr_twinbox.consolcolor);
    ptr_twinbox.consoltext = nullptr;
    ptr_twinbox.consolcolor = nullptr;
}

// The range check that the index-taking font functions rely on. The result points into the font
// array, whose pointer kq_winbox_insertfont hands over by address to be changed, so don't keep it
// across an insert.
kq_twinboxfont *kq_winbox_getfont(int index)
{
    if (index < 0 || index >= ptr_twinbox.nbfont || ptr_twinbox.font == nullptr)
        return nullptr;
    return &ptr_twinbox.font[index];
}

// A cell of 0, or one larger than the sheet, would leave printing with no
// glyph to step over; an advance must fit its byte.
bool kq_winbox_isfontcell(kq_tbitmap *bitmap, int cellwidth, int cellheight)
{
    // The width test against the sheet also guarantees at least one glyph per row, which
    // kq_winbox_glyphwidth needs because it takes a remainder and a quotient by that number.
    return cellwidth > 0 && cellheight > 0 && cellwidth < kq_winbox_nbcode &&
           cellwidth <= kq_bitmap_getsizex(bitmap) && cellheight <= kq_bitmap_getsizey(bitmap);
}

// The inked palette entries of a raw 8-bit sheet, so that the scan below
// reads bytes: what kq_bitmap_getpixel would give, without its per-pixel
// checks. False for any other sheet, which is read pixel by pixel.
bool kq_winbox_sheetink(kq_tbitmap *bitmap, bool ink[kq_bitmap_nbcolor])
{
    // The size test matters most: the scan indexes the bytes directly, so the block must really
    // hold width times height pixels before that path is allowed.
    if (kq_bitmap_getbitpixel(bitmap) != 8 || kq_bitmap_getcrunch(bitmap) != kq_bitmap_crunchraw ||
        kq_bitmap_getpicture(bitmap) == nullptr || bitmap->palette == nullptr ||
        bitmap->size < kq_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, 8))
        return false;
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        int a = 0, r = 0, g = 0, b = 0;
        kq_bitmap_getpalette(bitmap, i, &a, &r, &g, &b);
        // Only alpha decides. A black pixel with non-zero alpha is ink, and a coloured one with
        // alpha 0 is blank.
        ink[i] = a != 0;
    }
    return true;
}

// The advance of a proportional glyph: the last column holding a pixel of
// non-zero alpha, scanned from the right; a cell the sheet does not hold
// whole scans as empty, so no read leaves the picture. ink, when given,
// is the sheet's from kq_winbox_sheetink.
int kq_winbox_glyphwidth(kq_tbitmap *bitmap, int cellwidth, int cellheight, int code, const bool *ink)
{
    // Glyphs run left to right, then down. On a sheet 128 wide with 8 by 12 cells there are 16 per
    // row, so the glyph 17 places after the first sits in column 1 of row 1, at x 8 and y 12.
    const int perrow = kq_bitmap_getsizex(bitmap) / cellwidth;
    const int glyph = code - kq_winbox_firstglyph;
    const int x0 = (glyph % perrow) * cellwidth;
    const int y0 = (glyph / perrow) * cellheight;
    // Only the bottom edge needs a test, because the column comes from a remainder by the whole
    // cells per row and so fits the width. A missing glyph gets the full cell width.
    if (y0 + cellheight > kq_bitmap_getsizey(bitmap))
        return cellwidth;
    const uint8_t *picture = kq_bitmap_getpicture(bitmap);
    // The 64-bit type keeps the row offset from overflowing int on a large sheet.
    const int64_t pitch = kq_bitmap_getsizex(bitmap);
    // Columns go in the outer loop, so the first ink met lies in the rightmost inked column and
    // the scan can stop there.
    for (int x = cellwidth - 1; x >= 0; x--)
        for (int y = 0; y < cellheight; y++) {
            int a = 0;
            if (ink != nullptr) {
                a = ink[picture[(y0 + y) * pitch + x0 + x]] ? 1 : 0;
            } else {
                int r = 0, g = 0, b = 0;
                kq_bitmap_getpixel(bitmap, x0 + x, y0 + y, &a, &r, &g, &b);
            }
            // The column index plus 3 covers the inked columns and two blank ones. In a cell 8
            // wide, ink ending at column 2 gives 5, while ink ending at column 6 would give 9 and
            // is held to 8.
            if (a != 0)
                return x + kq_winbox_glyphspacing < cellwidth ? x + kq_winbox_glyphspacing : cellwidth;
        }
    // A glyph with no ink, such as a blank for the space, advances by the whole cell instead of by
    // nothing.
    return cellwidth;
}

// The advances of codes first..last from the font's sheet and cell.
void kq_winbox_setcellsize(kq_twinboxfont *font, int first, int last)
{
    // Filled only when kq_winbox_sheetink returns true, so it may be passed on only when direct is
    // set. Building it once here saves a palette pass for each glyph.
    bool ink[kq_bitmap_nbcolor];
    const bool direct = font->type == kq_winbox_fonttypeproportional && kq_winbox_sheetink(font->bitmap, ink);
    for (int code = first; code <= last; code++) {
        // A type that is neither fixed nor proportional keeps this 0 for each code in the range.
        int w = 0;
        if (font->type == kq_winbox_fonttypefixed)
            w = font->sizex;
        else if (font->type == kq_winbox_fonttypeproportional)
            w = kq_winbox_glyphwidth(font->bitmap, font->sizex, font->sizey, code, direct ? ink : nullptr);
        font->cellsize[code] = static_cast<uint8_t>(w);
    }
}

// Gives a font sheet the 8-bit raw form that kq_winbox_sheetink looks for, so proportional widths
// can be read from bytes instead of through kq_bitmap_getpixel.
void kq_winbox_prepare(kq_tbitmap *bitmap)
{
    kq_bitmap_convert(bitmap, 8);
    kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
}

// Does no checking: the caller must first make sure that the buffer exists and the line is in
// range.
char *kq_winbox_consolline(int line)
{
    return ptr_twinbox.consoltext + line * kq_winbox_consollinesize;
}

} // namespace

int kq_winbox_install()
{
    // A second install must not lose what the first one holds.
    kq_winbox_uninstall();
    // This clears every pointer in the record, so it must come after the uninstall above, which
    // still needs them to free what they hold.
    ptr_twinbox = kq_twinbox{};
    // Volume and directory are noted here so that uninstall can put them back.
    kq_file_getcurrentvolume(ptr_twinbox.savedvolume);
    kq_file_getcurrentdirectory(ptr_twinbox.saveddirectory);
    ptr_twinbox.menutitlesperpage = kq_winbox_menutitlesperpage;
    ptr_twinbox.consoltext =
        static_cast<char *>(kq_mem_clearalloc(kq_winbox_consoltextsize));
    ptr_twinbox.consolcolor =
        static_cast<uint16_t *>(kq_mem_clearalloc(kq_winbox_consolcolorsize));
    // Uninstall runs only when installed, so a failed install takes its
    // console blocks back itself.
    kq_tbitmap *logo = kq_bitmap_load(kq_winbox_skin[0].file);
    // The logo and both console blocks are the required parts. The logo is still in a local
    // variable at this point, so on failure the toolkit keeps counting as not installed.
    if (logo == nullptr || ptr_twinbox.consoltext == nullptr || ptr_twinbox.consolcolor == nullptr) {
        if (logo != nullptr)
            kq_bitmap_free(logo);
        kq_winbox_freeconsol();
        return -1;
    }
    ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    kq_bitmap_crunch(logo, kq_bitmap_crunchraw);
    ptr_twinbox.logo = logo;
    kq_consolprint_lend(ptr_twinbox.consoltext, ptr_twinbox.consolcolor, &ptr_twinbox.printcounter,
                        kq_winbox_showconsol);
    // Starts at 1 because entry 0, the logo, is already loaded. A picture that fails to load
    // leaves its slot null and doesn't fail the install.
    for (int i = 1; i < kq_winbox_nbskin; i++) {
        const kq_twinboxskin &s = kq_winbox_skin[i];
        kq_tbitmap *b = kq_bitmap_load(s.file);
        if (b != nullptr && s.unpacked != 0)
            kq_bitmap_crunch(b, kq_bitmap_crunchraw);
        // The table holds pointers to members, so one loop fills the matching field of the record
        // for each file, and uninstall walks the same table to free them.
        ptr_twinbox.*s.slot = b;
        if (s.slot == &kq_twinbox::winbutton)
            ptr_twinbox.titlesplit = kq_winbox_titlesplit;
    }
    kq_tbitmap *cursor = kq_bitmap_load(kq_winbox_cursorfile);
    if (cursor != nullptr)
        kq_mouse_setcursorbitmap(cursor, kq_drawmode_blend);
    // The results aren't checked: kq_winbox_insertfont accepts a null sheet and frees one it can't
    // use. Each font is appended, so the table's order sets the indexes.
    for (const kq_twinboxfontfile &f : kq_winbox_fontfile)
        kq_winbox_insertfont(kq_bitmap_load(f.file), f.sizex, f.sizey, f.type);
    std::memcpy(ptr_twinbox.color, kq_winbox_theme, sizeof kq_winbox_theme);
    return 0;
}

int kq_winbox_uninstall()
{
    if (!kq_winbox_isinstalled())
        return 0;
    kq_array_free(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline));
    // The cursor is fetched and detached before it is freed, so the mouse code isn't left drawing
    // a freed picture. Whatever cursor is set at this moment is the one freed, even if it replaced
    // the installed one.
    kq_tbitmap *cursor = kq_mouse_getcursorbitmap();
    kq_mouse_setcursorbitmap(nullptr, kq_drawmode_blend);
    if (cursor != nullptr)
        kq_bitmap_free(cursor);
    kq_file_setcurrentvolume(ptr_twinbox.savedvolume);
    kq_file_setcurrentdirectory(ptr_twinbox.saveddirectory);
    kq_winbox_freefont();
    // The logo first: from here on the toolkit counts as uninstalled.
    kq_consolprint_lend(nullptr, nullptr, nullptr, nullptr);
    for (const kq_twinboxskin &s : kq_winbox_skin) {
        if (ptr_twinbox.*s.slot != nullptr)
            kq_bitmap_free(ptr_twinbox.*s.slot);
        ptr_twinbox.*s.slot = nullptr;
    }
    // The loan to the print family was withdrawn before the loop. In the other order it would
    // still hold pointers into freed blocks.
    kq_winbox_freeconsol();
    return 0;
}

// Uninstall doesn't clear the theme, so this and the next four keep answering with the last
// colours.
int kq_winbox_getcolor0()
{
    return ptr_twinbox.color[0].value;
}

int kq_winbox_getcolor1()
{
    return ptr_twinbox.color[1].value;
}

int kq_winbox_getcolor2()
{
    return ptr_twinbox.color[2].value;
}

int kq_winbox_getcolor3()
{
    return ptr_twinbox.color[3].value;
}

int kq_winbox_getcolor4()
{
    return ptr_twinbox.color[4].value;
}

// Takes over the bitmap in every case: it ends up owned by the font or is freed on failure.
// Returns the new font's index, or -1.
int kq_winbox_insertfont(kq_tbitmap *bitmap, int cellwidth, int cellheight, int type)
{
    if (bitmap == nullptr)
        return -1;
    kq_winbox_prepare(bitmap);
    if (!kq_winbox_isfontcell(bitmap, cellwidth, cellheight)) {
        kq_bitmap_free(bitmap);
        return -1;
    }
    auto *font = static_cast<kq_twinboxfont *>(kq_array_insertcellend(
        &ptr_twinbox.nbfont, reinterpret_cast<void **>(&ptr_twinbox.font), sizeof(kq_twinboxfont)));
    if (font == nullptr) {
        kq_bitmap_free(bitmap);
        return -1;
    }
    font->bitmap = bitmap;
    font->sizex = cellwidth;
    font->sizey = cellheight;
    font->type = type;
    kq_winbox_setcellsize(font, kq_winbox_firstglyph, kq_winbox_nbcode - 1);
    return ptr_twinbox.nbfont - 1;
}

// Also takes over the bitmap, but returns 0 whether or not the font was replaced. The new sheet
// must pass all checks before the old one is freed, so a refused replacement leaves the font
// usable.
int kq_winbox_replacefont(kq_tbitmap *bitmap, int cellwidth, int cellheight, int index, int type)
{
    if (bitmap == nullptr)
        return 0;
    kq_twinboxfont *font = kq_winbox_getfont(index);
    if (font == nullptr || font->type != type) {
        kq_bitmap_free(bitmap);
        return 0;
    }
    kq_winbox_prepare(bitmap);
    if (!kq_winbox_isfontcell(bitmap, cellwidth, cellheight)) {
        kq_bitmap_free(bitmap);
        return 0;
    }
    if (font->bitmap != nullptr)
        kq_bitmap_free(font->bitmap);
    font->bitmap = bitmap;
    font->sizex = cellwidth;
    font->sizey = cellheight;
    // The upper codes of a proportional font keep their widths.
    kq_winbox_setcellsize(font, kq_winbox_firstglyph,
                          font->type == kq_winbox_fonttypeproportional ? kq_winbox_lastshown : kq_winbox_nbcode - 1);
    return 0;
}

int kq_winbox_freefont()
{
    // The sheets go first, because their only pointers here are in the array freed next.
    for (int i = 0; i < ptr_twinbox.nbfont && ptr_twinbox.font != nullptr; i++)
        if (ptr_twinbox.font[i].bitmap != nullptr)
            kq_bitmap_free(ptr_twinbox.font[i].bitmap);
    kq_array_free(&ptr_twinbox.nbfont, reinterpret_cast<void **>(&ptr_twinbox.font));
    ptr_twinbox.nbfont = 0;
    ptr_twinbox.font = nullptr;
    return 0;
}

char *kq_winbox_getfontname(int index)
{
    kq_twinboxfont *font = kq_winbox_getfont(index);
    return font != nullptr ? kq_bitmap_getname(font->bitmap) : nullptr;
}

int kq_winbox_getnamedfont(const char *name)
{
    if (name == nullptr)
        return -1;
    // If two fonts share a name, the lowest index wins.
    for (int i = 0; i < ptr_twinbox.nbfont; i++) {
        const char *n = kq_winbox_getfontname(i);
        if (n != nullptr && kq_str_cmpcase(n, name) == 0)
            return i;
    }
    return -1;
}

int kq_winbox_getfontsizex(int index)
{
    kq_twinboxfont *font = kq_winbox_getfont(index);
    return font != nullptr ? font->sizex : 0;
}

int kq_winbox_getfontsizey(int index)
{
    kq_twinboxfont *font = kq_winbox_getfont(index);
    return font != nullptr ? font->sizey : 0;
}

int kq_winbox_getfonttype(int index)
{
    kq_twinboxfont *font = kq_winbox_getfont(index);
    return font != nullptr ? font->type : 0;
}

int kq_winbox_getfontcellsize(int index, int code)
{
    kq_twinboxfont *font = kq_winbox_getfont(index);
    if (font == nullptr)
        return 0;
    // Codes outside the shown range are measured as a full stop. This also keeps a negative or too
    // large code from indexing outside the table.
    return font->cellsize[code >= kq_winbox_firstglyph && code <= kq_winbox_lastshown ? code : '.'];
}

int kq_winbox_getfonttextsize(int index, const char *text)
{
    if (text == nullptr || kq_winbox_getfont(index) == nullptr)
        return 0;
    int size = 0;
    // At most kq_winbox_textmax characters count, even if the text goes on. The cast keeps bytes
    // of 128 and above from turning negative where char is signed. Three characters in a fixed
    // font 8 wide add up to 24.
    for (int i = 0; i < kq_winbox_textmax && text[i] != 0; i++)
        size += kq_winbox_getfontcellsize(index, static_cast<unsigned char>(text[i]));
    return size;
}

int kq_winbox_getconsolnbline()
{
    return kq_winbox_consolnbline;
}

// The buffer needs kq_winbox_consollinesize + 1 bytes, since the closing zero goes after the full
// line. A bad line or an absent console gives empty text and colour 0, and either output may be
// null.
int kq_winbox_getconsolline(int line, char *buffer, int *colour)
{
    int c = 0;
    if (buffer != nullptr) {
        if (ptr_twinbox.consoltext != nullptr && line >= 0 && line < kq_winbox_consolnbline) {
            std::memcpy(buffer, kq_winbox_consolline(line), kq_winbox_consollinesize);
            buffer[kq_winbox_consollinesize] = 0;
        } else {
            buffer[0] = 0;
        }
    }
    if (ptr_twinbox.consolcolor != nullptr && line >= 0 && line < kq_winbox_consolnbline)
        c = ptr_twinbox.consolcolor[line];
    if (colour != nullptr)
        *colour = c;
    return 0;
}

int kq_winbox_setconsolline(int line, const char *text, int colour)
{
    if (ptr_twinbox.consoltext == nullptr || line < 0 || line >= kq_winbox_consolnbline)
        return 0;
    char *dst = kq_winbox_consolline(line);
    // Clearing the whole line first removes the tail of a longer old text and supplies the closing
    // zero for a shorter new one. Text that fills the line is cut there without one.
    std::memset(dst, 0, kq_winbox_consollinesize);
    if (text != nullptr)
        for (int i = 0; i < kq_winbox_consollinesize && text[i] != 0; i++)
            dst[i] = text[i];
    // Only the low 16 bits are kept, so 0x12345 is stored as 0x2345. The text test above covers
    // this block too, since install keeps both or neither.
    ptr_twinbox.consolcolor[line] = static_cast<uint16_t>(colour);
    return 0;
}

// Only the text is wiped. Line colours and the print counter stay as they are.
int kq_winbox_clearconsol()
{
    if (ptr_twinbox.consoltext != nullptr)
        std::memset(ptr_twinbox.consoltext, 0, kq_winbox_consoltextsize);
    return 0;
}
