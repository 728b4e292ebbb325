/*
 * Shows a world's textures eight at a time in a modal window, and imports, exports, measures or
 * edits them. A picture is reached through its material in the base's world, so nothing is cached
 * between calls and a change made by one action is seen by the next. The editor's loop acts on the
 * previous cycle's menu code, opens the material of a clicked thumbnail, redraws and then waits
 * for input. Import and export first ask for a format and a folder, then work on plain file names
 * in the current directory. Pictures are replaced by merging into the existing bitmap where other
 * code may still point at it.
 */
#include "kq_baseedtexture.h"

#include <algorithm>
#include <cstdint>

#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_material3d.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxprogress.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

constexpr char kq_baseedtexture_title[] = "Texture editor";
constexpr int kq_baseedtexture_sizex = 289;
constexpr int kq_baseedtexture_sizey = 174;
constexpr int kq_baseedtexture_thumb = 128; // pixels
constexpr int kq_baseedtexture_step = 4;
constexpr int kq_baseedtexture_font = 2;
constexpr int kq_baseedtexture_memory = 1536; // a texture's record beside its picture
constexpr int kq_baseedtexture_red = 0xF800;  // red 255, green 0, blue 0 in 16 bits
// Offsets from the top of a thumbnail's box to its three text lines. The picture starts at 2 and
// is 128 high, so it ends at 130 and the first line at 136 stays clear of it.
const int kq_baseedtexture_liney[] = {136, 148, 160};

// The row number is the link between the selection list and the extension: chooseformat adds the
// rows in this order and indexes the table with the answer. A new row also needs the bound of 4
// there raised.
const struct {
    const char *entry;
    const char *extension;
} kq_baseedtexture_format[] = {
    {"Bvf - Halver Brushvale file format", ".bvf"},
    {"Bvo - Old Halver Brushvale 4 file format", ".bvo"},
    {"Tga - Targa file format", ".tga"},
    {"Gif - Compuserve file format", ".gif"},
};

// These labels are also the keys by which act finds an entry's code, so a label changed here must
// be changed there too. The row of dashes has no branch in act and does nothing.
const char *const kq_baseedtexture_menu[][2] = {
    {"File", "Import all"}, {"File", "Export all"}, {"File", "Statistic"}, {"File", "----------------"},
    {"File", "Exit"},       {"Plugin", "Load"},     {"Plugin", "Close"},  {"Plugin", "Launch"},
};

kq_tworld3d *world(kq_tbase *base)
{
    return kq_base_getworld3d(base);
}
int count(kq_tbase *base)
{
    // Asked from the world at each call, so the editor's scroller range and bounds follow a change
    // in the number of materials.
    return kq_world3d_getnbmaterial3d(world(base));
}
kq_tbitmap *texture(kq_tbase *base, int i)
{
    return kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(world(base), i));
}

// The picture format chosen, its extension; null on a cancel.
const char *chooseformat(const char *title)
{
    for (const auto &f : kq_baseedtexture_format)
        kq_winbox_addselect(0, f.entry, 0);
    // The answer is the position in the list just filled: 2 is the Targa row and gives ".tga". A
    // negative answer, as on a cancel, becomes null, which the callers take as "do nothing".
    const int chosen = kq_winbox_select(title, nullptr, nullptr, -1, -1, 0);
    return chosen >= 0 && chosen < 4 ? kq_baseedtexture_format[chosen].extension : nullptr;
}

// The format, then the directory, which the selector leaves current; a
// cancel of the directory does nothing as well.
const char *choosefolder(const char *title)
{
    const char *extension = chooseformat(title);
    if (extension == nullptr)
        return nullptr;
    // Starts empty so that an untouched buffer means a cancel. The path itself is not handed on,
    // because the file names built later carry no directory and rely on the current one.
    char path[kq_winbox_pathsize] = {};
    kq_winbox_fileselect("Select directory", "*", path, -1, -1);
    return path[0] != 0 ? extension : nullptr;
}

void filename(char *file, const char *name, const char *extension)
{
    kq_str_getfilename(file, name);
    kq_str_append(file, extension);
}

// The picture of the name's file, or null with the red warning.
kq_tbitmap *loadnamed(const char *name, const char *extension)
{
    char file[kq_str_size];
    filename(file, name, extension);
    // A picture returned from here belongs to the caller. The world pass of the import merges and
    // frees it, while the base pass gives it to a material.
    kq_tbitmap *picture = kq_bitmap_loadall(file);
    if (picture != nullptr) {
        kq_winbox_printconsol(file);
        return picture;
    }
    char line[kq_str_size * 2];
    kq_str_copy(line, "Warning, texture not found: ");
    kq_str_append(line, file);
    kq_winbox_printcolorconsol(line, kq_baseedtexture_red);
    return nullptr;
}

int progressof(int i, int n)
{
    // The product is formed in 64 bits so that a large i cannot overflow before the division. With
    // i = 1 and n = 4 the result is a quarter of the full bar; n must not be 0, which holds inside
    // the loops that call this.
    return static_cast<int>(static_cast<int64_t>(i) * kq_winbox_progressfull / n);
}

void appendline(const char *label, int64_t value)
{
    char line[kq_str_size];
    kq_str_copy(line, label);
    kq_str_appendlongdec(line, static_cast<long>(value));
    kq_winbox_printconsol(line);
}

void cut(char *line)
{
    // A text of exactly 17 characters stays as it is; one of 20 loses its last three. The buffer
    // is shortened in place.
    if (kq_str_getsize(line) > kq_baseed_textureline)
        line[kq_baseed_textureline] = 0;
}

void drawthumbnails(kq_twbwindow *w, kq_tbase *base, int first)
{
    const int colour = kq_winbox_getcolor4();
    for (int k = 0; k < kq_baseed_texturebox; k++) {
        kq_tbitmap *source = texture(base, first + k);
        // Near the end of the list some boxes have no texture: with 10 textures and first = 8,
        // boxes 0 and 1 are filled and the other six are skipped.
        if (first + k >= count(base) || source == nullptr)
            continue;
        char box[8] = "Text0";
        // One digit is enough while kq_baseed_texturebox is at most 10. The names run from Text0
        // to Text7 and must match those given to the boxes in createwindow.
        box[4] = static_cast<char>('0' + k);
        const int x = kq_winbox_windowgetposxressource(w, box), y = kq_winbox_windowgetposyressource(w, box);
        // The zoom works on a private copy, which is freed at the end of this pass, so drawing
        // leaves the world's picture alone.
        kq_tbitmap *copy = kq_bitmap_copy(source);
        kq_winbox_windowdrawbitmapzoom(w, x + 2, y + 2, kq_baseedtexture_thumb, kq_baseedtexture_thumb, 0, 0,
                                       kq_bitmap_getsizex(copy), kq_bitmap_getsizey(copy), copy, 0, 255, 255, 255,
                                       255);
        char lines[3][kq_str_size];
        kq_baseed_texturelines(base, first + k, lines[0], lines[1], lines[2]);
        for (int l = 0; l < 3; l++)
            kq_winbox_windowprint(w, lines[l], x, y + kq_baseedtexture_liney[l], kq_baseedtexture_font, colour);
        kq_bitmap_free(copy);
    }
}

kq_twbwindow *createwindow(int *zero, int *max, int *first, int *target)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    for (const auto &m : kq_baseedtexture_menu)
        kq_winbox_addmenu(menu, m[0], m[1]);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_baseedtexture_title, kq_baseedtexture_sizex, kq_baseedtexture_sizey,
                                                 menu, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(kq_baseedtexture_title, b, menu, kq_wbwindow_flagnone, -1, -1);
    // Without a window nobody else will release the background bitmap and the menu, so both are
    // freed here before null is returned.
    if (w == nullptr) {
        kq_bitmap_free(b);
        kq_winbox_freemenu(menu);
        return nullptr;
    }
    // Left edges of the four columns; the boxes fill two rows. Box 5 takes xs[1] = 71 and, being
    // past the first four, the lower row at 97.
    const int xs[] = {2, 71, 140, 209};
    for (int k = 0; k < kq_baseed_texturebox; k++) {
        char box[8] = "Text0";
        box[4] = static_cast<char>('0' + k);
        kq_winbox_windowcreateboxressource(w, box, "", xs[k % 4], k < 4 ? 10 : 97, 64, 64, 0);
    }
    // The scroller gets the addresses of the editor's own variables. They must outlive the window,
    // which holds because kq_baseed_textureeditor kills it before returning.
    kq_winbox_windowcreatevscrollerressource(w, "Name", "", 278, 10, 0, zero, max, kq_baseedtexture_step, first,
                                             target, 0);
    return w;
}

// The menu entry of code; 1 when it ends the editor.
int act(kq_twbwindow *w, kq_tbase *base, int code)
{
    kq_twinboxmenu *menu = w->menu;
    // The first cycle comes in with 0, before any input was read, and must not match an entry.
    if (code <= 0)
        return 0;
    if (code == kq_winbox_getmenu(menu, "File", "Import all"))
        kq_baseed_textureimportall(base);
    else if (code == kq_winbox_getmenu(menu, "File", "Export all"))
        kq_baseed_textureexportall(base);
    else if (code == kq_winbox_getmenu(menu, "File", "Statistic"))
        kq_baseed_texturestatistic(base);
    else if (code == kq_winbox_getmenu(menu, "File", "Exit"))
        return 1;
    else if (code == kq_winbox_getmenu(menu, "Plugin", "Load"))
        kq_tolvenar_pluginload();
    else if (code == kq_winbox_getmenu(menu, "Plugin", "Close"))
        kq_tolvenar_pluginclose();
    else if (code == kq_winbox_getmenu(menu, "Plugin", "Launch"))
        kq_tolvenar_pluginlaunch("", nullptr, nullptr, nullptr);
    return 0;
}

} // namespace

void kq_baseed_texturelines(kq_tbase *base, int index, char *name, char *format, char *size)
{
    kq_tbitmap *b = texture(base, index);
    kq_str_copy(name, b != nullptr ? kq_bitmap_getname(b) : "");
    format[0] = 0;
    // Joined with stars into one line: 256 by 256 at 24 bits with crunch 0 and no alpha reads
    // "256*256*24*0*rgb", 16 characters. With 1024, 1024, 32 and alpha the line is 19 long, and
    // cut leaves "1024*1024*32*0*ar".
    const int values[] = {kq_bitmap_getsizex(b), kq_bitmap_getsizey(b), kq_bitmap_getbitpixel(b),
                          kq_bitmap_getcrunch(b)};
    for (int v = 0; v < 4; v++) {
        if (v > 0)
            kq_str_append(format, "*");
        kq_str_appenddec(format, values[v]);
    }
    kq_str_append(format, kq_bitmap_isalphapresentfast(b) != 0 ? "*argb" : "*rgb");
    size[0] = 0;
    kq_str_appendlongdec(size, static_cast<long>(kq_bitmap_getsize(b)) + kq_baseedtexture_memory);
    cut(name);
    cut(format);
    cut(size);
}

void kq_baseed_textureimport(kq_tbase *base, const char *extension)
{
    kq_twbwindow *progress = kq_winbox_installprogress(-1, -1);
    kq_winbox_printconsol("Importing textures...");
    kq_winbox_progress(progress, "Importing world3d textures...", 0, 0);
    const int n = count(base);
    for (int i = 0; i < n; i++) {
        kq_tmaterial3d *material = kq_world3d_getindexedmaterial3d(world(base), i);
        kq_tbitmap *target = kq_material3d_getbitmap(material);
        // A material without a picture, or one whose file fails to load, keeps what it has and the
        // loop goes on. Merging fills the existing bitmap, so pointers to it stay good; the
        // material is checked afterwards because its picture has changed.
        if (target != nullptr)
            if (kq_tbitmap *picture = loadnamed(kq_bitmap_getname(target), extension)) {
                kq_bitmap_merge(target, picture);
                kq_bitmap_free(picture);
                kq_material3d_check(material);
            }
        kq_winbox_progress(progress, "Importing world3d textures...", 0, progressof(i, n));
    }
    // The loop reports i before counting the item as done, so it ends at (n - 1) / n. This call
    // brings the bar to its full length, and also covers a world with no textures.
    kq_winbox_progress(progress, "Importing world3d textures...", 0, kq_winbox_progressfull);
    kq_winbox_progress(progress, "Importing base textures...", 0, 0);
    const int m = kq_base_getnbbitmap(base);
    for (int i = 0; i < m; i++) {
        kq_tmaterial3d *material = kq_base_getindexedbitmapmaterial3d(base, i);
        kq_tbitmap *old = kq_material3d_getbitmap(material);
        if (old != nullptr)
            if (kq_tbitmap *picture = loadnamed(kq_bitmap_getname(old), extension)) {
                // The old picture is the world's cell: freeing it would leave
                // the world on freed memory. Under the old name the picture
                // goes into that cell; without a world it was the material's.
                kq_bitmap_setname(picture, kq_bitmap_getname(old));
                // From here the material holds the new picture, so it must not be freed in this
                // loop as the world pass does with its own.
                kq_material3d_setbitmap(material, picture);
                if (world(base) != nullptr)
                    kq_world3d_insertmaterial3d(world(base), material);
                else
                    kq_bitmap_free(old);
            }
        kq_winbox_progress(progress, "Importing base textures...", 0, progressof(i, m));
    }
    kq_winbox_progress(progress, "Importing base textures...", 0, kq_winbox_progressfull);
    kq_winbox_uninstallprogress(progress);
}

void kq_baseed_textureexport(kq_tbase *base, const char *extension)
{
    for (int i = 0; i < count(base); i++)
        if (kq_tbitmap *b = texture(base, i)) {
            char file[kq_str_size];
            // The file name comes from the texture's name, the same way loadnamed builds it, so
            // exported files are found again by an import with the same extension and folder.
            filename(file, kq_bitmap_getname(b), extension);
            kq_bitmap_saveall(b, file);
        }
}

void kq_baseed_textureimportall(kq_tbase *base)
{
    if (const char *extension = choosefolder("Select picture format to import"))
        kq_baseed_textureimport(base, extension);
}

void kq_baseed_textureexportall(kq_tbase *base)
{
    if (const char *extension = choosefolder("Select picture format to export"))
        kq_baseed_textureexport(base, extension);
}

void kq_baseed_texturestatistic(kq_tbase *base)
{
    // One total for each of the six size lines printed below, in the same order. They are 64 bits
    // wide because the sum over a whole world can pass the range of an int.
    int64_t sum[6] = {};
    const int n = count(base);
    for (int i = 0; i < n; i++) {
        kq_tbitmap *b = texture(base, i);
        const int64_t pixels = static_cast<int64_t>(kq_bitmap_getsizex(b)) * kq_bitmap_getsizey(b);
        sum[0] += kq_bitmap_getsize(b) + kq_baseedtexture_memory;
        // For a 256 by 256 picture, pixels is 65536 and this line adds 32768 + 1024 = 33792. The
        // next ones add 65600 for 8 bits, 131072 for 16 bits, 65536 or 32768 for s3tc with or
        // without alpha, and 262144 for 32 bits.
        sum[1] += pixels / 2 + 1024;
        sum[2] += pixels + 64;
        sum[3] += pixels * 2;
        sum[4] += kq_bitmap_isalphapresentfast(b) != 0 ? pixels : pixels / 2;
        sum[5] += pixels * 4;
    }
    appendline("Number of textures: ", n);
    appendline("Texture size in system memory: ", sum[0]);
    appendline("Texture size 4 bits in video memory: ", sum[1]);
    appendline("Texture size 8 bits in video memory: ", sum[2]);
    appendline("Texture size 16 bits in video memory: ", sum[3]);
    appendline("Texture size s3tc in video memory: ", sum[4]);
    appendline("Texture size 32 bits in video memory: ", sum[5]);
    kq_winbox_consol(-1, -1);
}

int kq_baseed_textureeditor(kq_tbase *base)
{
    if (base == nullptr || count(base) <= 0)
        return 0;
    // max and first are refreshed in the loop, while target is where the scroller wants to go.
    // Starting with at least one texture gives the clamp below a valid range.
    int zero = 0, max = count(base), first = 0, target = 0;
    kq_twbwindow *w = createwindow(&zero, &max, &first, &target);
    if (w == nullptr)
        return 0;
    int code = 0;
    for (;;) {
        // The code read at the end of the last cycle is handled here, before drawing, so the
        // result of an import is already visible in this cycle's thumbnails.
        if (act(w, base, code) != 0)
            break;
        for (int k = 0; k < kq_baseed_texturebox; k++) {
            char box[8] = "Text0";
            box[4] = static_cast<char>('0' + k);
            if (kq_winbox_windowtestressource(w, box) != 0 && first + k < count(base))
                kq_material3d_edit(kq_world3d_getindexedmaterial3d(world(base), first + k));
        }
        kq_winbox_windowdisplay(w);
        // An import or a material edit may have changed the number of materials, so the scroller's
        // end is set again before the next input is read.
        max = count(base);
        drawthumbnails(w, base, first);
        int x = 0, y = 0;
        code = kq_winbox_windowtest(w, &x, &y);
        if (code == -1)
            break;
        // One cycle a click: the thumbnails go straight where the scroller
        // aims, within the textures.
        target = std::clamp(target, 0, count(base) - 1);
        first = target;
    }
    kq_winbox_windowkill(w);
    return 0;
}

int kq_baseed_edittexture(kq_tbase *base, int index)
{
    if (base == nullptr || world(base) == nullptr)
        return 0;
    const int n = count(base);
    if (index == -1) {
        for (int i = 0; i < n; i++) {
            kq_tbitmap *b = texture(base, i);
            // The texture's index is the entry's number, so the answer can be used as an index.
            // Textures without a picture are listed with an empty name to keep the numbering
            // whole.
            kq_winbox_addselect(i, b != nullptr ? kq_bitmap_getname(b) : "", 0);
        }
        index = kq_winbox_select("Select texture", nullptr, nullptr, -1, -1, 0);
    }
    // A cancelled selection and an index outside the world both end as null here and leave without
    // a change.
    kq_tbitmap *target = index >= 0 && index < n ? texture(base, index) : nullptr;
    if (target == nullptr)
        return 0;
    // The name is saved before the edit and set again after the merge, so the texture keeps it
    // whatever the paint tool's picture is called.
    char name[kq_str_size];
    kq_str_copy(name, kq_bitmap_getname(target));
    kq_tbitmap *copy = kq_bitmap_copy(target);
    kq_tbitmap *edited = kq_winbox_applicationeditpicture(copy);
    // The paint tool may return the copy itself, another picture or null. The copy is freed here
    // in the last two cases; in the first it is freed once, as edited, at the end.
    if (edited != copy)
        kq_bitmap_free(copy);
    if (edited == nullptr)
        return 0;
    if (kq_winbox_request("Do you want to save your modifications?", -1, -1) == kq_winbox_requestok) {
        // The result goes into the existing bitmap instead of replacing it, because materials hold
        // its pointer. Any answer but Ok drops the edit.
        kq_bitmap_merge(target, edited);
        kq_bitmap_setname(target, name);
    }
    kq_bitmap_free(edited);
    return 0;
}
