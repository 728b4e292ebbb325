#ifndef KQ_TESTBASIC_H
#define KQ_TESTBASIC_H

// The project's class entries as the project tests make and read them.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kq_baseedbasic.h"
#include "kq_mem.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"

// A new entry holding text (LF between lines) under name: its index.
inline int kq_testbasic_add(const char *name, const std::string &text)
{
    const int n = kq_baseed_insertbasic();
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text.data(), static_cast<int>(text.size()));
    kq_winbox_texteditorsetname(doc, name);
    kq_winbox_texteditorfree(kq_baseed_getindexedbasic(n));
    kq_baseed_setindexedbasic(n, doc);
    return n;
}

// The stored text replaced the way an edit leaves it: the old name kept,
// the class marked.
inline void kq_testbasic_settext(int n, const std::string &text)
{
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text.data(), static_cast<int>(text.size()));
    kq_twbtexteditor *old = kq_baseed_getindexedbasic(n);
    kq_winbox_texteditorsetname(doc, kq_winbox_texteditorgetname(old));
    kq_baseed_setindexedbasic(n, doc);
    kq_winbox_texteditorfree(old);
    kq_baseed_basicsetflagrecompile(n);
}

// The entry's text, LF after every line.
inline std::string kq_testbasic_text(int n)
{
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(kq_baseed_getindexedbasic(n), &buffer, &size);
    std::string t(buffer, buffer + size);
    kq_mem_dealloc(buffer);
    return t;
}

// A test in a directory of its own with an empty project; the classes it
// made are deleted and the directory left at its end.
class kq_testproject : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        hooks = new kq_testhooks(capture);
        saved = std::filesystem::current_path();
        dir = std::filesystem::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        ptr_tbaseedproject = {};
    }
    void TearDown() override
    {
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        std::filesystem::current_path(saved);
        delete hooks;
        kq_streamtest::TearDown();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::filesystem::path dir, saved;
};

#endif
