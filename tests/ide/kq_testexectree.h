#ifndef KQ_TESTEXECTREE_H
#define KQ_TESTEXECTREE_H

// The executable compiler's template steps under test: the engine up in
// console mode, the start-up directory "bin" and the work directory "work"
// of the test's own directory, so that the template package lies at
// "data/executablecompiler/executablecompiler.dsc" beside them.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_filevirtual.h"
#include "kq_megalib.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"

namespace kq_testexectree {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

inline bytes file_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string text_of(const fs::path &p)
{
    const bytes b = file_of(p);
    return std::string(b.begin(), b.end());
}

inline void write_file(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

inline Lines lines_of(kq_twbtexteditor *doc)
{
    Lines out;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(doc, &t, nullptr, nullptr, i);
        out.emplace_back(t != nullptr ? t : "");
    }
    return out;
}

// The stored names of an image mounted at offset with that password.
inline Lines names_of(const char *image, int offset, const char *password, int crypttype)
{
    Lines out;
    kq_tfilevirtual *v = kq_filevirtual_insert(image, offset, password, crypttype);
    if (v == nullptr)
        return {"<not mounted>"};
    for (int i = 0; i < kq_filevirtual_getnbfile(v); i++)
        out.emplace_back(kq_filevirtual_getfilename(v, i));
    kq_filevirtual_delete(v);
    return out;
}

// A stand-alone image enciphered as the packages are.
inline Lines names_of(const char *image, const char *password)
{
    return names_of(image, 0, password, kq_tolvenar_packagecrypttype);
}

// The names created in or renamed into the directories an inotify watch
// holds, in the kernel's order; the watch is closed.
inline Lines watched_names(int watch)
{
    Lines names;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
        for (char *p = buffer; p < buffer + got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            names.emplace_back(e->len > 0 ? e->name : "");
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    return names;
}

// A picture of w x h pixels in the engine's TGA form.
inline void write_icon(const fs::path &p, int w, int h)
{
    kq_tbitmap *b = kq_bitmap_create("icon", w, h, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            kq_bitmap_setpixel(b, x, y, 255, x * 7 & 255, y * 11 & 255, 90);
    kq_bitmap_savetga(b, p.c_str());
    kq_bitmap_free(b);
}

inline int count_of(const std::vector<std::string> &lines, const std::string &text)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

class kq_exectreetest : public kq_dirtest {
protected:
    kq_ttestcapture capture;
    kq_tdriverhooks hooks{};
    kq_ttolvenarexec *exec = nullptr;
    fs::path bin, work, package;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        bin = dir / "bin";
        work = dir / "work";
        package = dir / "data/executablecompiler/executablecompiler.dsc";
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::create_directories(package.parent_path());
        fs::current_path(bin);
        kq_testhooks_fill(&hooks, capture);
        kq_driver_sethooks(&hooks);
        kq_driver_setexternplugin(kq_driver_start("console", 8 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modebare), 1);
        kq_megalib_install();
        fs::current_path(work);
        exec = kq_tolvenar_execnew();
        kq_str_copy(exec->name, "game");
        capture.console.clear();
    }
    void TearDown() override
    {
        kq_tolvenar_execfree(exec);
        kq_tolvenar_settemplatepassword(nullptr);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        kq_driver_sethooks(nullptr);
        kq_dirtest::TearDown();
    }

#ifdef KQ_TEST_EXECTEMPLATES
    // The build's template package in its place.
    void ourpackage() { fs::copy_file(KQ_TEST_EXECTEMPLATES, package, fs::copy_options::overwrite_existing); }
#endif

    // A package of the given documents (name, lines) and raw files (name,
    // bytes) under password, which becomes the template password.
    void testpackage(const std::vector<std::pair<std::string, Lines>> &documents,
                     const std::vector<std::pair<std::string, std::string>> &files = {},
                     const char *password = "t3stpassw0rdabc")
    {
        const fs::path make = dir / "make";
        fs::create_directories(make);
        kq_filevirtual_createopen(package.c_str());
        for (const auto &[name, lines] : documents) {
            kq_twbtexteditor *doc = kq_winbox_texteditornew();
            for (const std::string &l : lines)
                kq_winbox_texteditorappendline(doc, l.c_str());
            kq_winbox_texteditorsave(doc, (make / name).c_str());
            kq_winbox_texteditorfree(doc);
            kq_filevirtual_createaddfile((make / name).c_str(), name.c_str());
        }
        for (const auto &[name, content] : files) {
            write_file(make / name, content);
            kq_filevirtual_createaddfile((make / name).c_str(), name.c_str());
        }
        kq_filevirtual_createclose(password, 1);
        kq_tolvenar_settemplatepassword(password);
        capture.console.clear();
    }

    void set(int field, const char *key, const char *value)
    {
        kq_field_setnamedkeyvalue(exec->field[field], key, value);
    }

    int said(const char *message) const { return count_of(capture.console, message); }
};

} // namespace kq_testexectree

#endif
