// Makes the executable compiler's template package: every text of
// <source>/templates becomes the document "<stem>.etx", every text of
// <source>/parts goes in unchanged under its name (the templates include
// them), and the two Android progress pictures are drawn here. The image's
// directory is enciphered with the template password, cipher type 1; two
// runs give the same bytes. Usage: kq_makeexectemplates <source> <output>.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_filevirtual.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> sorted(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool add(const fs::path &file, const std::string &stored)
{
    return kq_filevirtual_createaddfile(file.c_str(), stored.c_str()) == 0;
}

// A document file of the text's lines.
bool adddocument(const fs::path &work, const fs::path &text)
{
    const std::string stored = text.stem().string() + ".etx";
    const fs::path etx = work / stored;
    kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(text.c_str());
    const bool saved = kq_winbox_texteditorsave(doc, etx.c_str()) == 0;
    kq_winbox_texteditorfree(doc);
    return saved && add(etx, stored);
}

// The loading page: a dark frame around a blue field with a lighter band
// where the bar runs; the bar: a gradient from blue to white.
bool addpicture(const fs::path &work, const char *stored, int w, int h, bool bar)
{
    kq_tbitmap *b = kq_bitmap_create(stored, w, h, 32);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (bar) {
                const int t = x * 255 / (w - 1);
                kq_bitmap_setpixel(b, x, y, 255, 40 + t * 215 / 255, 72 + t * 183 / 255, 152 + t * 103 / 255);
                continue;
            }
            const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const bool band = y >= h * 3 / 4 - 4 && y < h * 3 / 4 + 4 && x >= w / 8 && x < w * 7 / 8;
            if (frame)
                kq_bitmap_setpixel(b, x, y, 255, 64, 64, 64);
            else if (band)
                kq_bitmap_setpixel(b, x, y, 255, 112, 112, 112);
            else
                kq_bitmap_setpixel(b, x, y, 255, 24, 40, 88 + y * 64 / h);
        }
    const fs::path file = work / stored;
    const bool saved = kq_bitmap_save(b, file.c_str()) == 0;
    kq_bitmap_free(b);
    return saved && add(file, stored);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kq_makeexectemplates <source> <output>\n");
        return 2;
    }
    const fs::path source = fs::absolute(argv[1]);
    const fs::path output = fs::absolute(argv[2]);
    const fs::path work = output.parent_path() / "exectemplates";
    fs::remove_all(work);
    fs::create_directories(work);
    kq_sys_setdebugmode(0);
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_filevirtual_install();

    kq_filevirtual_createopen(output.c_str());
    bool ok = true;
    for (const fs::path &t : sorted(source / "templates"))
        ok = adddocument(work, t) && ok;
    for (const fs::path &p : sorted(source / "parts"))
        ok = add(p, p.filename().string()) && ok;
    ok = addpicture(work, "android_progressbarpage.bvf", 256, 64, false) && ok;
    ok = addpicture(work, "android_progressbar.bvf", 192, 8, true) && ok;
    kq_filevirtual_createclose(kq_tolvenar_defaulttemplatepassword, 1);

    kq_filevirtual_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    fs::remove_all(work);
    return ok && fs::exists(output) ? 0 : 1;
}
